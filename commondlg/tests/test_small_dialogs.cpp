// The small configuration dialogs on headless windows.
#include "ImageQueueConfigDlg.h"
#include "../QnCommonDlgIds.h"

#include <gtest/gtest.h>

namespace {

// Brings the GUI library up once for the whole test binary, ahead of every test that builds a
// dialog.
class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "qncommondlg_small_dialogs_tests";
        // The argument list ends with a null pointer, as a program's own argv does.
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(QnGuiInit(argc, argv));
    }
};
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// SendMessage runs the handler before it returns, so each check after a Click sees the dialog's
// reaction.
void Click(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Left at its default size 0 the dialog refuses OK with the range prompt
// until a size of 1..36500 is entered.
TEST(ImageQueueConfigDlg, OkNeedsASizeInRange)
{
    // Message boxes shown while script lives are recorded in it; the test reads their count and
    // text.
    CQnMessageBoxScript script;
    CImageQueueConfigDlg dlg;
    // Both wait fields get values that OK must leave untouched, checked at the end of the test.
    dlg.m_nWaitTimes = -1;
    dlg.m_dwWaitMilliSec = 100;
    ASSERT_TRUE(dlg.Create(IDD_IMAGE_QUEUE_CONFIG));
    dlg.ShowWindow(SW_SHOW);
    Click(dlg, IDOK);
    ASSERT_EQ(1u, script.Count());
    EXPECT_EQ("Please enter a positive integer between 1 and 36500.", script.Records()[0].text);
    EXPECT_TRUE(dlg.IsWindowVisible());

    // 36500 is the top of the accepted range, so this OK passes, shows no further prompt and hides
    // the dialog.
    dlg.SetDlgItemText(IDC_IQ_MAXSIZE, "36500");
    Click(dlg, IDOK);
    EXPECT_EQ(1u, script.Count());
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(36500u, dlg.m_nMaxSize);
    EXPECT_EQ(-1, dlg.m_nWaitTimes);
    EXPECT_EQ(100u, dlg.m_dwWaitMilliSec);
}

TEST(ImageQueueConfigDlg, ChecksDisableTheirEdits)
{
    CImageQueueConfigDlg dlg;
    dlg.m_bWaitNoLimit = TRUE;
    ASSERT_TRUE(dlg.Create(IDD_IMAGE_QUEUE_CONFIG));
    EXPECT_TRUE(dlg.GetDlgItem(IDC_IQ_MAXSIZE)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_IQ_WAITTIMES)->IsWindowEnabled());

    // SetCheck alone sends no BN_CLICKED, so the Click below is what makes the dialog re-read both
    // boxes and update the two edits.
    static_cast<CButton*>(dlg.GetDlgItem(IDC_IQ_UNLIMIT_SIZE))->SetCheck(BST_CHECKED);
    static_cast<CButton*>(dlg.GetDlgItem(IDC_IQ_WAIT_NOLIMIT))->SetCheck(BST_UNCHECKED);
    Click(dlg, IDC_IQ_UNLIMIT_SIZE);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_IQ_MAXSIZE)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_IQ_WAITTIMES)->IsWindowEnabled());
}

} // namespace
