// FileSelectorDlg answered by the layer's scripted common dialogs.
#include "FileSelectorDlg.h"

#include <gtest/gtest.h>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Static storage keeps argc and argv valid after SetUp returns, and argv ends with a null
        // pointer as main's does.
        static int argc = 1;
        static char name[] = "qncommondlg_file_selector_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(QnGuiInit(argc, argv));
    }
};
// Registering during static initialisation makes gtest run SetUp once before any test; the
// constant only holds the call.
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

TEST(FileSelectorDlg, ReturnsTheChosenPathOrEmptyOnCancel)
{
    // The script answers the dialogs in order: the first call gets the path, the second Cancel,
    // the third "/o/x".
    CQnCommonDialogScript script(
        {QnCommonDialogAnswer::Path("/data/in/a.dll"), QnCommonDialogAnswer::Cancel(), QnCommonDialogAnswer::Path("/o/x")});
    // A first argument of 1 opens an Open dialog and 0 a Save dialog, as rec[0] and rec[1] show.
    EXPECT_EQ(CString("/data/in/a.dll"),
              FileSelectorDlg(1, "ImageProcessor DLL (*.dll)|*.dll|All Files (*.*)|*.*||", nullptr));
    EXPECT_EQ(CString(), FileSelectorDlg(0, "Text (*.txt)|*.txt||", "txt"));
    // A save dialog adds the default extension to a name without one.
    EXPECT_EQ(CString("/o/x.txt"), FileSelectorDlg(0, "Text (*.txt)|*.txt||", "txt"));

    const auto rec = script.Records();
    ASSERT_EQ(3u, rec.size());
    EXPECT_EQ(QnCommonDialogKind::Open, rec[0].kind);
    EXPECT_EQ("ImageProcessor DLL (*.dll)|*.dll|All Files (*.*)|*.*||", rec[0].filter);
    EXPECT_EQ("", rec[0].initial);
    // Only the low 16 bits are compared, so higher flags the layer adds do not matter.
    EXPECT_EQ(static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), rec[0].flags & 0xFFFF);
    EXPECT_EQ(QnCommonDialogKind::Save, rec[1].kind);
}

} // namespace
