// The small configuration dialogs on headless windows: their templates,
// range checks, buttons and lists, driven through messages, the message-box
// script and the common-dialog script.
#include "ColorChooserDlg.h"
#include "KivoMemoryConfigDlg.h"
#include "ListChooserDlg.h"
#include "ListSelectorDlg.h"
#include "NeuroMemoryDlg.h"
#include "QueueConfigDlg.h"
#include "RectSettingDlg.h"
#include "SizeDlg.h"
#include "ZoomDlg.h"
#include "../QnCommonDlgIds.h"
#include "support/archive_bytes.h"
#include "support/gui_test.h"

#include "qt_widgets.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using dlgtest::FromHex;
using dlgtest::Hex;
using dlgtest::Load;
using dlgtest::Store;

namespace {

// AddGlobalTestEnvironment takes ownership of the environment, and gtest calls its SetUp before
// the first test in this binary and its TearDown after the last, so every dialog below is created
// inside the GUI environment.
const testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new dlgtest::GuiEnvironment("qncommondlg_config_dialogs_tests"));

// SendMessage dispatches synchronously, so any range check, message box or window close that the
// button causes has already happened when Click returns; the assertions right after each click
// depend on that.
void Click(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Reads what a control shows, as opposed to the member fields, which in these dialogs follow the
// controls only at OK.
CString Text(CWnd& dlg, int id)
{
    CString s;
    dlg.GetDlgItemText(id, s);
    return s;
}

// As if the user picked row `row` of a combo or list box.
void Pick(CWnd& dlg, int id, int row, bool combo)
{
    // The casts assume the ID names a control of the kind `combo` says.
    CWnd* w = dlg.GetDlgItem(id);
    if (combo)
        static_cast<CComboBox*>(w)->SetCurSel(row);
    else
        static_cast<CListBox*>(w)->SetCurSel(row);
    // SetCurSel alone sends no SELCHANGE notification, so one is sent by hand with the control's
    // handle in lParam, as a real notification carries it; a handler that reads the selection then
    // sees the row just set.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(w->GetSafeHwnd()));
}

// Runs `onShown` inside the modal loop once the dialog is up.
template <class D>
class Driven : public D {
public:
    // Runs once the window exists and the modal loop is pumping; while it is empty, the posted
    // message is consumed with no effect.
    std::function<void(D&)> onShown;

    // Posting instead of calling onShown directly defers it until OnInitDialog has returned and
    // DoModal has entered its loop, so clicks made in the callback go through that loop like user
    // input and a valid OK can end it.
    BOOL OnInitDialog() override
    {
        // Base initialization comes first, so the callback sees the controls as the dialog filled
        // them, e.g. the preset 640 and 480 in the size test.
        const BOOL r = D::OnInitDialog();
        this->PostMessage(kShown);
        return r;
    }
    // Only kShown is intercepted; every other message, including the clicks the callback sends,
    // reaches the dialog's own handling.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kShown)
            return D::WindowProc(message, wParam, lParam);
        if (onShown)
            onShown(*this);
        return 0;
    }

private:
    // WM_APP and above are reserved for application use, so this ID cannot collide with a system
    // message.
    static constexpr UINT kShown = WM_APP + 7;
};

// Each template's caption and its texts in template order (labels, buttons,
// checks, combo items), byte for byte.
TEST(ConfigDialogTemplates, CaptionsAndTexts)
{
    // One case per template resource ID: the expected caption and the non-empty item texts in
    // template order, with a combo's item list given as one bracketed entry.
    const struct {
        UINT id;
        const char* caption;
        std::vector<std::string> texts;
    } cases[] = {
        {5028, "RGB Color", {"Blue::", "Green::", "Red::", "Color Chooser", "OK", "Cancel"}},
        {144,
         "Queue Config",
         {"MaxSize ::", "Wait for ::", "times when Q\nis full", "Wait Unlimit", "OK", "Cancel"}},
        {5005,
         "SetRect",
         {"TopLeft", "X=", "Y=", "BottomRight", "X=", "Y=", "SetEmpty", "OK", "Cancel"}},
        {5025, "Size Dialog", {"Width", "Height", "OK", "Cancel"}},
        {5026, "Zoom Parameters", {"Factor", "X Center", "Y Center", "OK", "Cancel"}},
        {5023, "List Selector", {}},
        {199, "List Selector", {"OK", "Cancel"}},
        {5029,
         "NeuroMemory Config",
         {"Alpha::", "Height::", "[Recall\nTrain]", "Neighborhood Size::", "Number of Output Classes::", "Width::",
          "OK", "Cancel"}},
        {5031,
         "CKivoMemory::Config",
         {"Image Width", "Image Height", "Memory Size", "Learning Rate", "Momemtum", "[Train\nRecall]",
          "Export Mem To File", "Erase Memory", "OK", "Cancel"}},
    };
    // Templates are looked up by numeric ID in the resource module, so a renumbered template shows
    // up here as a failed lookup or a different caption.
    const HINSTANCE module = QnResourceModule("qncommondlg");
    ASSERT_NE(nullptr, module);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QN_DLGTEMPLATE* t = QnFindDialog(module, c.id);
        ASSERT_NE(nullptr, t);
        EXPECT_STREQ(c.caption, t->caption);
        std::vector<std::string> texts;
        for (int i = 0; i < t->count; ++i) {
            // An item that has an item list is recorded as that list in brackets, e.g.
            // "[Recall\nTrain]"; otherwise only non-empty texts count, so edits and other controls
            // without text drop out of the comparison.
            if (t->items[i].items)
                texts.push_back(std::string("[") + t->items[i].items + "]");
            else if (*t->items[i].text)
                texts.push_back(t->items[i].text);
        }
        // Comparing whole vectors means a text that is added, removed or reordered in the template
        // fails here.
        EXPECT_EQ(c.texts, texts);
    }
}

// OK pulls the fields; a value outside its range shows the standard prompt
// and keeps the dialog open, a value at the edge of the range is taken.
TEST(ConfigDialogRanges, OkRefusesOutOfRangeAndTakesEdges)
{
    // make builds a fresh dialog per case, typed pairs control IDs with text entered before OK,
    // prompt is the expected box text, and check inspects the fields after an accepted OK.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CDialog>()> make;
        UINT templateId;
        std::vector<std::pair<int, const char*>> typed;
        const char* prompt; // null: accepted
        std::function<void(CDialog&)> check;
    };
    // Factories give each case a dialog with default fields, so no state carries over from one
    // case to the next.
    const auto size = [] { return std::make_unique<CSizeDlg>(); };
    const auto queue = [] { return std::make_unique<CQueueConfigDlg>(); };
    const auto neuro = [] { return std::make_unique<CNeuroMemoryDlg>(); };
    const auto color = [] { return std::make_unique<CColorChooserDlg>(); };
    const auto zoom = [] { return std::make_unique<CZoomDlg>(); };
    // All four values sit at range edges and pass together; each refusal case changes exactly one
    // of them through `with`, so the box that appears is due to that field alone.
    const std::vector<std::pair<int, const char*>> neuroGood = {
        {IDC_NM_ALPHA, "1"}, {IDC_NM_HEIGHT, "1"}, {IDC_NM_OUTPUTS, "30000"}, {IDC_NM_WIDTH, "30000"}};
    // Takes the vector by value and returns a changed copy, leaving neuroGood intact for later
    // cases; an ID that is not in the list changes nothing.
    const auto with = [](std::vector<std::pair<int, const char*>> v, int id, const char* text) {
        for (auto& p : v)
            if (p.first == id)
                p.second = text;
        return v;
    };
    // Cases with nothing typed test the defaults: the size dialog accepts its 100 by 100, while
    // the queue's default max size 0 and the neuro defaults are refused.
    const Case cases[] = {
        {"size defaults", size, IDD_SIZE_DLG, {}, nullptr,
         [](CDialog& d) {
             EXPECT_EQ(100u, static_cast<CSizeDlg&>(d).m_nWidth);
             EXPECT_EQ(100u, static_cast<CSizeDlg&>(d).m_nHeight);
         }},
        {"size height 0", size, IDD_SIZE_DLG, {{IDC_SIZE_HEIGHT, "0"}},
         "Please enter a positive integer between 1 and 30000.", nullptr},
        {"size width 30001", size, IDD_SIZE_DLG, {{IDC_SIZE_WIDTH, "30001"}},
         "Please enter a positive integer between 1 and 30000.", nullptr},
        {"size edges", size, IDD_SIZE_DLG, {{IDC_SIZE_WIDTH, "30000"}, {IDC_SIZE_HEIGHT, "1"}}, nullptr,
         [](CDialog& d) {
             EXPECT_EQ(30000u, static_cast<CSizeDlg&>(d).m_nWidth);
             EXPECT_EQ(1u, static_cast<CSizeDlg&>(d).m_nHeight);
         }},
        {"queue default size 0", queue, IDD_QUEUE_CONFIG, {}, "Please enter an integer between 1 and 5000.",
         nullptr},
        {"queue wait -2", queue, IDD_QUEUE_CONFIG, {{IDC_QC_MAXSIZE, "5000"}, {IDC_QC_WAITTIMES, "-2"}},
         "Please enter an integer between -1 and 5000.", nullptr},
        {"queue wait 5001", queue, IDD_QUEUE_CONFIG, {{IDC_QC_MAXSIZE, "1"}, {IDC_QC_WAITTIMES, "5001"}},
         "Please enter an integer between -1 and 5000.", nullptr},
        {"queue wait -1", queue, IDD_QUEUE_CONFIG, {{IDC_QC_MAXSIZE, "1"}, {IDC_QC_WAITTIMES, "-1"}}, nullptr,
         [](CDialog& d) {
             // Both values are lower edges: max size 1 of 1..5000 and wait -1 of -1..5000.
             EXPECT_EQ(1, static_cast<CQueueConfigDlg&>(d).m_nMaxSize);
             EXPECT_EQ(-1, static_cast<CQueueConfigDlg&>(d).m_nWaitTimes);
         }},
        {"colour 256", color, IDD_COLOR_CHOOSER, {{IDC_CC_GREEN, "256"}},
         "Please enter an integer between 0 and 255.", nullptr},
        {"colour edges", color, IDD_COLOR_CHOOSER, {{IDC_CC_BLUE, "255"}, {IDC_CC_RED, "0"}}, nullptr,
         [](CDialog& d) { EXPECT_EQ(255, static_cast<CColorChooserDlg&>(d).m_nBlue); }},
        {"neuro defaults", neuro, IDD_NEURO_MEMORY, {}, "Please enter a positive integer between 1 and 30000.",
         nullptr},
        {"neuro alpha 1.5", neuro, IDD_NEURO_MEMORY, with(neuroGood, IDC_NM_ALPHA, "1.5"),
         "Please enter a number between 0 and 1.", nullptr},
        {"neuro alpha -0.1", neuro, IDD_NEURO_MEMORY, with(neuroGood, IDC_NM_ALPHA, "-0.1"),
         "Please enter a number between 0 and 1.", nullptr},
        {"neuro outputs 0", neuro, IDD_NEURO_MEMORY, with(neuroGood, IDC_NM_OUTPUTS, "0"),
         "Please enter a positive integer between 1 and 30000.", nullptr},
        {"neuro width 30001", neuro, IDD_NEURO_MEMORY, with(neuroGood, IDC_NM_WIDTH, "30001"),
         "Please enter a positive integer between 1 and 30000.", nullptr},
        {"neuro edges", neuro, IDD_NEURO_MEMORY, neuroGood, nullptr,
         [](CDialog& d) {
             // Mode and neighbourhood size are never typed; the test expects -1 and 0 for them
             // after OK.
             auto& n = static_cast<CNeuroMemoryDlg&>(d);
             EXPECT_EQ(1.0, n.m_dAlpha);
             EXPECT_EQ(1u, n.m_nHeight);
             EXPECT_EQ(-1, n.m_nMode);
             EXPECT_EQ(0u, n.m_nNeighborhoodSize);
             EXPECT_EQ(30000u, n.m_nOutputClasses);
             EXPECT_EQ(30000u, n.m_nWidth);
         }},
        {"zoom x beyond int", zoom, IDD_ZOOM_DLG, {{IDC_ZOOM_XCENTER, "4000000000"}}, "Please enter an integer.",
         nullptr},
        {"zoom any values", zoom, IDD_ZOOM_DLG,
         {{IDC_ZOOM_FACTOR, "-2.5"}, {IDC_ZOOM_XCENTER, "-3"}, {IDC_ZOOM_YCENTER, "-7"}}, nullptr,
         [](CDialog& d) {
             // The zoom dialog takes negative factors and centres, but 4000000000 is above the int
             // maximum 2147483647 and gets the generic integer prompt.
             auto& z = static_cast<CZoomDlg&>(d);
             EXPECT_EQ(-2.5, z.m_dFactor);
             EXPECT_EQ(-3, z.m_nXCenter);
             EXPECT_EQ(-7, z.m_nYCenter);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is created fresh per case, before the dialog, so the records checked below
        // come from this case's OK click alone.
        CQnMessageBoxScript script;
        auto dlg = c.make();
        // CDialog::Create makes a modeless window, so Click returns after OK is handled instead of
        // blocking in a modal loop; ShowWindow is needed because the outcome is judged by
        // IsWindowVisible.
        ASSERT_TRUE(dlg->Create(c.templateId));
        dlg->ShowWindow(SW_SHOW);
        // SetDlgItemText puts text in without key events, so no per-key input handling runs; the
        // zoom test below types with keys for that.
        for (const auto& [id, text] : c.typed)
            dlg->SetDlgItemText(id, text);
        Click(*dlg, IDOK);
        const auto boxes = script.Records();
        // A refusal must raise exactly one box and leave the window shown; an acceptance raises
        // none and hides the window, after which check reads what OK stored.
        if (c.prompt) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(c.prompt, boxes[0].text);
            EXPECT_TRUE(dlg->IsWindowVisible());
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_FALSE(dlg->IsWindowVisible());
            c.check(*dlg);
        }
    }
}

// Both centres of the zoom take "-1" typed with the keys (the node's
// centre is signed; -1 lies left of and above the image).
TEST(ZoomDlg, CentresTakeMinusOneTypedWithKeys)
{
    CZoomDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_ZOOM_DLG));
    dlg.ShowWindow(SW_SHOW);
    for (int id : {IDC_ZOOM_XCENTER, IDC_ZOOM_YCENTER}) {
        // QTest delivers keys to Qt widgets, not to window handles, so the edit's widget is
        // needed; a null here stops the test before any typing.
        QWidget* edit = qntest::QtOf(dlg.GetDlgItem(id));
        ASSERT_NE(edit, nullptr);
        // The edit is emptied first so the typed "-1" becomes its whole content instead of being
        // added to the default text.
        dlg.SetDlgItemText(id, "");
        // Key clicks pass through whatever input handling the edit has, and the test expects the
        // '-' to survive it.
        QTest::keyClicks(edit, "-1");
        EXPECT_EQ(CString("-1"), Text(dlg, id)) << id;
    }
    Click(dlg, IDOK);
    EXPECT_EQ(-1, dlg.m_nXCenter);
    EXPECT_EQ(-1, dlg.m_nYCenter);
    dlg.DestroyWindow();
}

// A size dialog run modally, as the canvas size command runs it: preset
// values show, a refused value keeps the loop running, OK returns IDOK.
TEST(SizeDlg, ModalRunKeepsLoopUntilValid)
{
    CQnMessageBoxScript script;
    Driven<CSizeDlg> dlg;
    // Presets set before DoModal must appear in the edits when the dialog opens.
    dlg.m_nWidth = 640;
    dlg.m_nHeight = 480;
    CString shownWidth, shownHeight;
    bool openAfterRefusal = false;
    dlg.onShown = [&](CSizeDlg& d) {
        shownWidth = Text(d, IDC_SIZE_WIDTH);
        shownHeight = Text(d, IDC_SIZE_HEIGHT);
        d.SetDlgItemText(IDC_SIZE_WIDTH, "0");
        Click(d, IDOK);
        // GetSafeHwnd is checked first because a dialog that OK had closed would have no window to
        // ask about visibility.
        openAfterRefusal = d.GetSafeHwnd() != nullptr && d.IsWindowVisible();
        d.SetDlgItemText(IDC_SIZE_WIDTH, "800");
        Click(d, IDOK);
    };
    // DoModal returns only after the second OK: width 0 raised one box, then 800 replaced it, and
    // the height stayed 480.
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(CString("640"), shownWidth);
    EXPECT_EQ(CString("480"), shownHeight);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(800u, dlg.m_nWidth);
    EXPECT_EQ(480u, dlg.m_nHeight);
    ASSERT_EQ(1u, script.Count());
    EXPECT_EQ("Please enter a positive integer between 1 and 30000.", script.Records()[0].text);
}

// "Color Chooser" opens the colour dialog on RGB(red, green, blue) of the
// edits and writes the answer into the edits; the fields change only at OK.
TEST(ColorChooserDlg, ChooserFillsEditsFieldsFollowAtOk)
{
    // The single answer is RGB 0x12, 0x34, 0x56, which is 18, 52 and 86 in decimal, the values the
    // edits are expected to show.
    CQnCommonDialogScript colours({QnCommonDialogAnswer::Color(RGB(0x12, 0x34, 0x56))});
    Driven<CColorChooserDlg> dlg;
    dlg.m_nRed = 1;
    dlg.m_nGreen = 2;
    dlg.m_nBlue = 3;
    CString red, green, blue;
    // -1 marks that the callback never ran.
    int fieldsBeforeOk = -1;
    dlg.onShown = [&](CColorChooserDlg& d) {
        d.SetDlgItemText(IDC_CC_RED, "30");
        d.SetDlgItemText(IDC_CC_BLUE, "10");
        // The chooser reads red 30 and blue 10 from the edits and green 2 from the preset to build
        // the initial colour, then writes the answer into the edits only.
        Click(d, IDC_CC_CHOOSER);
        red = Text(d, IDC_CC_RED);
        green = Text(d, IDC_CC_GREEN);
        blue = Text(d, IDC_CC_BLUE);
        // Still 30, the edit value pulled for the chooser; the fields take the answer 0x12 only
        // when OK pulls the edits.
        fieldsBeforeOk = d.m_nRed;
        Click(d, IDOK);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    const auto records = colours.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(QnCommonDialogKind::Color, records[0].kind);
    EXPECT_EQ("0A021E", records[0].initial); // 0x00BBGGRR of red 30, green 2, blue 10
    EXPECT_EQ(CString("18"), red);
    EXPECT_EQ(CString("52"), green);
    EXPECT_EQ(CString("86"), blue);
    EXPECT_EQ(30, fieldsBeforeOk); // pulled for the colour dialog, not yet the answer
    EXPECT_EQ(0x12, dlg.m_nRed);
    EXPECT_EQ(0x34, dlg.m_nGreen);
    EXPECT_EQ(0x56, dlg.m_nBlue);
}

// A cancelled colour dialog leaves the edits; a refused edit is reported
// and the colour dialog does not open.
TEST(ColorChooserDlg, CancelKeepsEditsRefusalOpensNothing)
{
    CQnMessageBoxScript boxes;
    CQnCommonDialogScript colours({QnCommonDialogAnswer::Cancel()});
    // No ShowWindow is needed here, since this test never checks visibility.
    CColorChooserDlg dlg;
    dlg.m_nGreen = 200;
    ASSERT_TRUE(dlg.Create(IDD_COLOR_CHOOSER));
    // A Cancel answer leaves the edits as they were filled: green shows the preset 200 and red its
    // default 0.
    Click(dlg, IDC_CC_CHOOSER);
    EXPECT_EQ(1u, colours.Records().size());
    EXPECT_EQ(CString("200"), Text(dlg, IDC_CC_GREEN));
    EXPECT_EQ(CString("0"), Text(dlg, IDC_CC_RED));

    // 300 is outside 0..255, so the click raises the range box and the record count stays at 1,
    // meaning the chooser did not open.
    dlg.SetDlgItemText(IDC_CC_RED, "300");
    Click(dlg, IDC_CC_CHOOSER);
    EXPECT_EQ(1u, colours.Records().size());
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ("Please enter an integer between 0 and 255.", boxes.Records()[0].text);
}

// The check is read on each click; the dialog does not adjust the edit when
// it opens, even with the check preset.
TEST(QueueConfigDlg, CheckClickEnablesWaitEdit)
{
    CQueueConfigDlg dlg;
    dlg.m_bWaitUnlimit = TRUE;
    ASSERT_EQ(1, dlg.DoModeless());
    EXPECT_EQ(BST_CHECKED, static_cast<int>(dlg.IsDlgButtonChecked(IDC_QC_WAIT_UNLIMIT)));
    // The preset check is shown, but the edit stays enabled because nothing adjusts it on opening.
    EXPECT_TRUE(dlg.GetDlgItem(IDC_QC_WAITTIMES)->IsWindowEnabled());
    // BN_CLICKED sent this way does not toggle the check, so the handler reads the preset checked
    // state and disables the edit.
    Click(dlg, IDC_QC_WAIT_UNLIMIT);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_QC_WAITTIMES)->IsWindowEnabled());
    // Unchecking by hand and then clicking makes the handler read unchecked and enable the edit
    // again.
    dlg.CheckDlgButton(IDC_QC_WAIT_UNLIMIT, BST_UNCHECKED);
    Click(dlg, IDC_QC_WAIT_UNLIMIT);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_QC_WAITTIMES)->IsWindowEnabled());
}

// SetRect and GetRect round-trip without a window; with one, the edits show the rectangle, OK
// pulls them, and SetEmpty writes zeros to the edits only.
TEST(RectSettingDlg, SetGetEditsAndSetEmpty)
{
    CRectSettingDlg dlg;
    CRect r(10, 20, 30, 40);
    dlg.SetRect(r);
    CRect got;
    dlg.GetRect(got);
    EXPECT_EQ(CRect(10, 20, 30, 40), got);

    ASSERT_EQ(1, dlg.DoModeless());
    EXPECT_EQ(CString("10"), Text(dlg, IDC_RS_LEFT));
    EXPECT_EQ(CString("20"), Text(dlg, IDC_RS_TOP));
    EXPECT_EQ(CString("30"), Text(dlg, IDC_RS_RIGHT));
    EXPECT_EQ(CString("40"), Text(dlg, IDC_RS_BOTTOM));
    dlg.SetDlgItemText(IDC_RS_LEFT, "1");
    dlg.SetDlgItemText(IDC_RS_TOP, "2");
    dlg.SetDlgItemText(IDC_RS_RIGHT, "3");
    dlg.SetDlgItemText(IDC_RS_BOTTOM, "4");
    Click(dlg, IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.GetRect(got);
    EXPECT_EQ(CRect(1, 2, 3, 4), got);

    // A second DoModeless on the now hidden dialog shows it again, so OK can be clicked once more.
    ASSERT_EQ(1, dlg.DoModeless());
    Click(dlg, IDC_RS_SETEMPTY);
    dlg.GetRect(got);
    EXPECT_EQ(CRect(1, 2, 3, 4), got) << "SetEmpty writes the edits only";
    Click(dlg, IDOK);
    dlg.GetRect(got);
    EXPECT_EQ(CRect(0, 0, 0, 0), got);
}

TEST(ListChooserDlg, AddsOnlyWithWindowAndTracksSelection)
{
    CListChooserDlg dlg;
    // Added before the window exists, this text is not in the list once the window is created.
    dlg.AddListText("lost");
    ASSERT_EQ(1, dlg.DoModeless());
    auto* list = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_LC_LIST));
    EXPECT_EQ(0, list->GetCount());

    for (const char* method : {"Default", "Roberts", "Sobel", "Cubic"})
        dlg.AddListText(method);
    EXPECT_EQ(4, list->GetCount());
    // After the adds the list shows row 0, and CurrentSeleted agrees.
    EXPECT_EQ(0, list->GetCurSel());
    CString text;
    list->GetLBText(3, text);
    EXPECT_EQ(CString("Cubic"), text);
    EXPECT_EQ(0, dlg.CurrentSeleted());

    // A processing thread reads the choice while the user changes it.
    std::atomic<bool> stop{false};
    std::atomic<bool> sawOther{false};
    // The reader thread polls CurrentSeleted while the GUI thread alternates rows 2 and 0; any
    // other value, such as one seen mid-change, sets sawOther.
    std::thread reader([&] {
        while (!stop.load()) {
            const int v = dlg.CurrentSeleted();
            if (v != 0 && v != 2)
                sawOther = true;
        }
    });
    // Odd i picks row 0 and even i picks row 2, so the 50 picks end on row 0 at i 49.
    for (int i = 0; i < 50; ++i)
        Pick(dlg, IDC_LC_LIST, i % 2 ? 0 : 2, true);
    stop = true;
    reader.join();
    EXPECT_FALSE(sawOther.load());
    Pick(dlg, IDC_LC_LIST, 2, true);
    EXPECT_EQ(2, dlg.CurrentSeleted());
    // Adding resets the visible selection to row 0, while CurrentSeleted keeps the 2 from the last
    // pick.
    dlg.AddListText("More");
    EXPECT_EQ(0, list->GetCurSel());
    EXPECT_EQ(2, dlg.CurrentSeleted()) << "adding selects in the list only";
}

TEST(ListSelectorDlg, ItemsInfoTextAndChoice)
{
    CStringArray items;
    items.Add("RGB Histogram");
    items.Add("Luminosity Histogram");
    CListSelectorDlg dlg;
    dlg.SetListToDisplay(items);
    dlg.SetInfoText(CString("Please select histogram type"));
    ASSERT_EQ(1, dlg.DoModeless());
    auto* box = static_cast<CListBox*>(dlg.GetDlgItem(IDC_LS_LIST));
    EXPECT_EQ(2, box->GetCount());
    EXPECT_EQ(0, box->GetCurSel());
    EXPECT_EQ(CString("Please select histogram type"), Text(dlg, IDC_LS_INFO));

    // With a window, a second call appends instead of replacing, so there are four rows and row 2
    // is the first item again.
    dlg.SetListToDisplay(items);
    ASSERT_EQ(4, box->GetCount());
    CString text;
    box->GetText(2, text);
    EXPECT_EQ(CString("RGB Histogram"), text);
    dlg.SetInfoText(CString("Other"));
    EXPECT_EQ(CString("Other"), Text(dlg, IDC_LS_INFO));

    // Moving the selection leaves m_nIndex at -1; only OK copies the row into it.
    Pick(dlg, IDC_LS_LIST, 1, false);
    EXPECT_EQ(-1, dlg.m_nIndex) << "the field follows at OK";
    Click(dlg, IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(1, dlg.m_nIndex);
}

// A preset index (the caller's current mode) is the row the dialog opens on;
// none, or one past the list, opens on the first row.
TEST(ListSelectorDlg, OpensOnPresetIndex)
{
    CStringArray items;
    items.Add("a");
    items.Add("b");
    // Preset 1 opens on row 1; both -1 and 2, which is one past the end of the two rows, open on
    // row 0, and OK stores the row shown.
    for (const auto& [preset, shown] : {std::pair{1, 1}, std::pair{-1, 0}, std::pair{2, 0}}) {
        SCOPED_TRACE(preset);
        CListSelectorDlg dlg;
        dlg.SetListToDisplay(items);
        dlg.m_nIndex = preset;
        ASSERT_EQ(1, dlg.DoModeless());
        EXPECT_EQ(shown, static_cast<CListBox*>(dlg.GetDlgItem(IDC_LS_LIST))->GetCurSel());
        Click(dlg, IDOK);
        EXPECT_EQ(shown, dlg.m_nIndex);
    }
}

TEST(KivoMemoryConfigDlg, FieldsAndEraseRequest)
{
    CKivoMemoryConfigDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_KIVO_MEMORY_CONFIG));
    dlg.ShowWindow(SW_SHOW);
    // The mode combo opens with no row selected.
    EXPECT_EQ(-1, static_cast<CComboBox*>(dlg.GetDlgItem(IDC_KM_MODE))->GetCurSel());
    // Erase only sets the flag; the dialog stays open.
    Click(dlg, IDC_KM_ERASE);
    EXPECT_TRUE(dlg.m_bEraseMemory);
    EXPECT_TRUE(dlg.IsWindowVisible());

    dlg.SetDlgItemText(IDC_KM_EXPORT_FILE, "mem.bin");
    // -4 for the height is accepted, since OK closes the dialog and stores it as typed.
    dlg.SetDlgItemText(IDC_KM_IMAGE_HEIGHT, "-4");
    dlg.SetDlgItemText(IDC_KM_IMAGE_WIDTH, "16");
    dlg.SetDlgItemText(IDC_KM_LEARNING_RATE, "0.25");
    dlg.SetDlgItemText(IDC_KM_MOMENTUM, "0.5");
    dlg.SetDlgItemText(IDC_KM_MEMORY_SIZE, "1024");
    dlg.CheckDlgButton(IDC_KM_EXPORT, BST_CHECKED);
    Pick(dlg, IDC_KM_MODE, 1, true);
    Click(dlg, IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(CString("mem.bin"), dlg.m_strExportFileName);
    EXPECT_EQ(-4, dlg.m_nImageHeight);
    EXPECT_EQ(16, dlg.m_nImageWidth);
    EXPECT_EQ(0.25, dlg.m_dLearningRate);
    EXPECT_EQ(1, dlg.m_nMode);
    EXPECT_EQ(0.5, dlg.m_dMomentum);
    EXPECT_EQ(1024, dlg.m_nMemorySize);
    EXPECT_TRUE(dlg.m_bExportMemToFile);
}

// The dialogs built on CQnCommonDlg write the rectangle record alone: 16
// zero bytes without a window, the window's rectangle with one.
TEST(ConfigDialogRecords, BaseRectangleOnly)
{
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<CQnCommonDlg>()>>> dialogs = {
        {"queue", [] { return std::make_unique<CQueueConfigDlg>(); }},
        {"rect", [] { return std::make_unique<CRectSettingDlg>(); }},
        {"list chooser", [] { return std::make_unique<CListChooserDlg>(); }},
        {"list selector", [] { return std::make_unique<CListSelectorDlg>(); }},
        {"neuro", [] { return std::make_unique<CNeuroMemoryDlg>(); }},
    };
    // left 40, top 50, width 300, height 120
    const std::string record = "28000000" "32000000" "2C010000" "78000000";
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        auto dlg = make();
        // With no window, the record is the 16-byte empty rectangle, i.e. 32 hex zeros, and these
        // dialogs add nothing after it.
        EXPECT_EQ(std::string(32, '0'), Hex(Store([&](CArchive& ar) { dlg->SaveConfig(ar); })));
        ASSERT_EQ(1, dlg->DoModeless());
        // Loading with a window moves it to the stored rectangle, so saving gives the same 16
        // bytes back.
        Load(FromHex(record), [&](CArchive& ar) { dlg->LoadConfig(ar); });
        EXPECT_EQ(record, Hex(Store([&](CArchive& ar) { dlg->SaveConfig(ar); })));
    }
}

} // namespace
