// The command-update dialog run modally: its update handlers enable, check
// and title its controls on every pass of the modal loop, in child order,
// and leave controls without a handler alone.
#include "CmdUIDialog.h"
#include "qnmfcgui.h"
#include "support/step_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Dialog and control ids. The order of the items in kItems below, not these values, sets each
// child's position: Edit 0, the check box 1, Start 2, the label 3 and Other 4.
enum { IDD_TEST = 7901, IDC_T_EDIT = 7902, IDC_T_CHECK = 7903, IDC_T_RUN = 7904, IDC_T_LABEL = 7905, IDC_T_FREE = 7906 };

// Five items, created in this order. The test expects each update handler to receive its control's
// position here as m_nIndex, and the item count, 5, as m_nIndexMax. Only the first three items get
// a handler.
const QN_DLGITEM kItems[] = {
    {"Edit", "", IDC_T_EDIT, 5, 5, 60, 12, WS_BORDER, nullptr},
    {"Button", "Loop", IDC_T_CHECK, 5, 20, 60, 10, BS_AUTOCHECKBOX, nullptr},
    {"Button", "Start", IDC_T_RUN, 5, 34, 40, 14, BS_PUSHBUTTON, nullptr},
    {"Static", "label", IDC_T_LABEL, 50, 34, 40, 10, SS_LEFT, nullptr},
    {"Button", "Other", IDC_T_FREE, 5, 50, 40, 14, BS_PUSHBUTTON, nullptr},
};
// The caption "CmdUI Test" is what the driver looks for with FindWindow, so renaming it leaves the
// driver waiting forever.
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_TEST, "CmdUI Test", WS_POPUP | WS_CAPTION, 0, 0, 100, 70, "MS Shell Dlg", 8, 0, kItems, QN_COUNTOF(kItems)},
};
// Only the dialog list is filled, with a count of 1. Every other table is a null pointer paired
// with a zero count.
const QN_RESOURCES kResources = {"qncore_cmdui_test", kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                 nullptr, 0};
QN_REGISTER_RESOURCES(kResources);

class CTestDlg : public CCmdUIDialog {
public:
    // Starting values give the first pass a known result: the edit disabled, the box checked (1)
    // and the button titled "Stop". The driver then flips all three.
    CTestDlg() : CCmdUIDialog(IDD_TEST) {}
    bool allowEdit = false;
    int loop = 1;
    const char* runText = "Stop";
    // The id, position and position limit that one handler call received. The final loop checks
    // these per pass.
    struct Seen {
        UINT id, index, indexMax;
    };
    std::vector<Seen> seen;

protected:
    // The label is disabled here and has no update handler, so it stays disabled through every
    // pass. That is how the test tells "left alone" apart from "re-enabled".
    BOOL OnInitDialog() override
    {
        CCmdUIDialog::OnInitDialog();
        GetDlgItem(IDC_T_LABEL)->EnableWindow(FALSE);
        return TRUE;
    }
    // Appends in call order, so the vector holds consecutive triples, one triple per pass of the
    // modal loop.
    void Note(CCmdUI* ui) { seen.push_back({ui->m_nID, ui->m_nIndex, ui->m_nIndexMax}); }
    void OnUpdateEdit(CCmdUI* ui)
    {
        Note(ui);
        ui->Enable(allowEdit);
    }
    void OnUpdateCheck(CCmdUI* ui)
    {
        Note(ui);
        ui->SetCheck(loop);
    }
    void OnUpdateRun(CCmdUI* ui)
    {
        Note(ui);
        ui->SetText(runText);
    }
    DECLARE_MESSAGE_MAP()
};

// Only the edit, the check box and the run button are mapped. The label and Other have no entry.
BEGIN_MESSAGE_MAP(CTestDlg, CCmdUIDialog)
ON_UPDATE_COMMAND_UI(IDC_T_EDIT, OnUpdateEdit)
ON_UPDATE_COMMAND_UI(IDC_T_CHECK, OnUpdateCheck)
ON_UPDATE_COMMAND_UI(IDC_T_RUN, OnUpdateRun)
END_MESSAGE_MAP()

struct SState {
    bool editEnabled, labelEnabled, freeEnabled;
    int check;
    std::string runText;
};

// Snapshots the five observed properties at one moment. The check box state comes through a
// CButton cast of the generic child window.
SState Read(CDialog* dlg)
{
    CString text;
    dlg->GetDlgItemText(IDC_T_RUN, text);
    return {dlg->GetDlgItem(IDC_T_EDIT)->IsWindowEnabled() != FALSE,
            dlg->GetDlgItem(IDC_T_LABEL)->IsWindowEnabled() != FALSE,
            dlg->GetDlgItem(IDC_T_FREE)->IsWindowEnabled() != FALSE,
            static_cast<CButton*>(dlg->GetDlgItem(IDC_T_CHECK))->GetCheck(), std::string((LPCTSTR)text)};
}

TEST(CmdUIDialog, UpdateHandlersDriveTheControlsWhileModal)
{
    // Both the dialog and the driver live on this thread. DoModal blocks, so all reading and
    // changing happens inside the driver's step.
    CTestDlg dlg;
    CStepWindow driver;
    SState first{}, second{};
    int phase = 0;
    driver.step = [&]() {
        // Waits until the dialog exists and at least one update pass has run, so the first
        // snapshot already reflects what the handlers set.
        if (::FindWindow(nullptr, "CmdUI Test") == nullptr || dlg.seen.empty())
            return false;
        // Phase 0 reads the state, then changes every handler input. Phase 1 reads again one step
        // later, after another pass has had the chance to apply them.
        if (phase == 0) {
            first = Read(&dlg);
            dlg.allowEdit = true;
            dlg.loop = 0;
            dlg.runText = "Start";
            phase = 1;
            return false; // the next pass of the loop applies the new state
        }
        second = Read(&dlg);
        // Ends the modal loop with IDOK, which DoModal returns below.
        dlg.EndDialog(IDOK);
        return true;
    };
    // The driver is opened before DoModal because DoModal does not return until the step ends the
    // dialog.
    ASSERT_TRUE(driver.Open());
    EXPECT_EQ(dlg.DoModal(), IDOK);
    driver.DestroyWindow();

    EXPECT_FALSE(first.editEnabled);
    EXPECT_EQ(first.check, 1);
    EXPECT_EQ(first.runText, "Stop");
    // Disabled in OnInitDialog, and no handler turned it back on.
    EXPECT_FALSE(first.labelEnabled) << "no handler: left as it was";
    EXPECT_TRUE(first.freeEnabled) << "no handler: not disabled";

    EXPECT_TRUE(second.editEnabled);
    EXPECT_EQ(second.check, 0);
    EXPECT_EQ(second.runText, "Start");
    EXPECT_FALSE(second.labelEnabled);
    EXPECT_TRUE(second.freeEnabled);

    // Each pass offers the children first to last, with their positions.
    ASSERT_GE(dlg.seen.size(), 3u);
    // The index steps by three because each pass calls the three handlers in child order. The
    // condition i + 3 <= size skips a trailing partial triple: with 7 entries, i takes 0 and 3,
    // and entry 6 is not checked.
    for (size_t i = 0; i + 3 <= dlg.seen.size(); i += 3) {
        EXPECT_EQ(dlg.seen[i].id, static_cast<UINT>(IDC_T_EDIT));
        EXPECT_EQ(dlg.seen[i].index, 0u);
        EXPECT_EQ(dlg.seen[i + 1].id, static_cast<UINT>(IDC_T_CHECK));
        EXPECT_EQ(dlg.seen[i + 1].index, 1u);
        EXPECT_EQ(dlg.seen[i + 2].id, static_cast<UINT>(IDC_T_RUN));
        EXPECT_EQ(dlg.seen[i + 2].index, 2u);
        EXPECT_EQ(dlg.seen[i].indexMax, 5u);
    }
}

} // namespace
