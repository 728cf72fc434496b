// The path dialog on a headless window: file and folder browsing answered by
// the layer's scripted common dialogs, Apply, the buttons and the record.
#include "GetFilePathDlg.h"
#include "../QnCommonDlgIds.h"
#include "support/archive_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "qncommondlg_get_file_path_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(QnGuiInit(argc, argv));
    }
};
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

void Click(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

std::string EditText(CWnd& dlg)
{
    CString text;
    dlg.GetDlgItemText(IDC_GFP_PATH, text);
    return std::string(static_cast<LPCTSTR>(text));
}

// Runs the test in a folder of its own HOME, made current, and goes back.
class GetFilePathDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home ? home : "/tmp") / "gfp";
        std::filesystem::create_directories(base / "work" / "images");
        std::filesystem::current_path(base / "work");
        ASSERT_TRUE(dlg.Create(IDD_GET_FILE_PATH));
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        std::filesystem::current_path(old);
    }
    std::filesystem::path old, base;
    CGetFilePathDlg dlg;
};

// A chosen file goes in with its full path wherever it lies, so the path
// names the same file when the program runs from another folder.
TEST_F(GetFilePathDlgTest, ChosenFileGoesInWithItsFullPath)
{
    const std::string work = (base / "work").string();
    const std::string deep = "/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/f.bmp";
    const std::string chosen[] = {work + "/images/a.bmp", work + "/b.bmp", base.string() + "/other/c.bmp", deep};
    for (const std::string& c : chosen) {
        CQnCommonDialogScript script({QnCommonDialogAnswer::Path(c)});
        Click(dlg, IDC_GFP_BROWSE);
        EXPECT_EQ(c, EditText(dlg));
        EXPECT_EQ(CString(c.c_str()), dlg.m_strPath) << "the fields are pulled";
    }
}

// Creating the window makes the dialog an open dialog again, whatever the
// caller set before; the caller's filter and the overwrite prompt go with it.
TEST_F(GetFilePathDlgTest, FileDialogIsOpenAfterCreationAndCarriesTheFilter)
{
    CGetFilePathDlg fresh;
    fresh.SetFileDlgParms("avi", "Movie (*.avi)|*.avi||", 0);
    EXPECT_EQ(0, fresh.m_nOpenDialog);
    ASSERT_TRUE(fresh.Create(IDD_GET_FILE_PATH));
    EXPECT_EQ(1, fresh.m_nOpenDialog);

    CQnCommonDialogScript script({QnCommonDialogAnswer::Cancel()});
    fresh.SetDlgItemText(IDC_GFP_PATH, "keep.avi");
    Click(fresh, IDC_GFP_BROWSE);
    ASSERT_EQ(1u, script.Records().size());
    const QnCommonDialogRecord rec = script.Records()[0];
    EXPECT_EQ(QnCommonDialogKind::Open, rec.kind);
    EXPECT_EQ("Movie (*.avi)|*.avi||", rec.filter);
    EXPECT_EQ(static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), rec.flags & 0xFFFF);
    EXPECT_EQ("keep.avi", EditText(fresh)) << "a cancelled file dialog changes nothing";

    fresh.SetFileDlgParms("avi", "Movie (*.avi)|*.avi||", 0);
    CQnCommonDialogScript save({QnCommonDialogAnswer::Cancel()});
    Click(fresh, IDC_GFP_BROWSE);
    ASSERT_EQ(1u, save.Records().size());
    EXPECT_EQ(QnCommonDialogKind::Save, save.Records()[0].kind);
    fresh.DestroyWindow();
}

TEST_F(GetFilePathDlgTest, DirectoryModeTakesTheChosenFolderWithASeparator)
{
    dlg.SetSelectDirectory(1);
    dlg.SetDlgItemText(IDC_GFP_PATH, "before");
    {
        CQnCommonDialogScript script({QnCommonDialogAnswer::Cancel()});
        Click(dlg, IDC_GFP_BROWSE);
        ASSERT_EQ(1u, script.Records().size());
        EXPECT_EQ(QnCommonDialogKind::Folder, script.Records()[0].kind);
        EXPECT_EQ("before", EditText(dlg));
    }
    const std::string folder = (base / "work" / "images").string();
    CQnCommonDialogScript script({QnCommonDialogAnswer::Path(folder)});
    Click(dlg, IDC_GFP_BROWSE);
    EXPECT_EQ(folder + "/", EditText(dlg));
    EXPECT_EQ(CString((folder + "/").c_str()), dlg.m_strPath);
}

// Apply (the cancel command, so also Escape and the close box) pulls the
// path and keeps the dialog open; only directory mode 1 adds the separator.
TEST_F(GetFilePathDlgTest, ApplyPullsThePathAndEndsADirectoryWithASeparator)
{
    dlg.ShowWindow(SW_SHOW);
    struct {
        int select;
        const char* typed;
        const char* expected;
    } cases[] = {
        {1, "/data/in", "/data/in/"},
        {1, "/data/in/", "/data/in/"},
        {1, "C:\\data\\", "C:\\data\\"},
        {2, "/data/in", "/data/in"},
        {0, "movie.avi", "movie.avi"},
    };
    for (const auto& c : cases) {
        dlg.SetSelectDirectory(c.select);
        dlg.SetDlgItemText(IDC_GFP_PATH, c.typed);
        Click(dlg, IDCANCEL);
        EXPECT_EQ(c.expected, EditText(dlg)) << c.typed;
        EXPECT_EQ(CString(c.expected), dlg.m_strPath) << c.typed;
        EXPECT_TRUE(dlg.IsWindowVisible());
    }
    dlg.SetDlgItemText(IDC_GFP_PATH, "done.bmp");
    Click(dlg, IDOK);
    EXPECT_EQ(CString("done.bmp"), dlg.m_strPath);
    EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST_F(GetFilePathDlgTest, ButtonsAndTitle)
{
    EXPECT_FALSE(dlg.GetDlgItem(IDCANCEL)->IsWindowEnabled()) << "Apply starts disabled";
    CString text;
    dlg.GetDlgItemText(IDCANCEL, text);
    EXPECT_EQ(CString("Apply"), text);
    dlg.EnableApplyButton(1);
    EXPECT_TRUE(dlg.GetDlgItem(IDCANCEL)->IsWindowEnabled());
    dlg.EnableOkButton(0);
    EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsWindowEnabled());

    dlg.GetWindowText(text);
    EXPECT_EQ(CString("GetFilePath"), text);
    dlg.SetTitle("Output Movie");
    dlg.GetWindowText(text);
    EXPECT_EQ(CString("Output Movie"), text);

    CGetFilePathDlg fresh;
    fresh.EnableOkButton(0); // no window: nothing happens
    fresh.EnableApplyButton(1);
    fresh.SetTitle("Input Folder");
    ASSERT_TRUE(fresh.Create(IDD_GET_FILE_PATH));
    fresh.GetWindowText(text);
    EXPECT_EQ(CString("Input Folder"), text);
    fresh.DestroyWindow();
}

// Base record (16 zero bytes without a window), then the path.
TEST(GetFilePathDlgRecord, GoldenBytesAndLoadIntoTheEdit)
{
    CGetFilePathDlg dlg;
    dlg.m_strPath = "ab/c";
    EXPECT_EQ("00000000000000000000000000000000"
              "04"
              "61622F63",
              dlgtest::Hex(dlgtest::Store([&](CArchive& ar) { dlg.SaveConfig(ar); })));

    ASSERT_TRUE(dlg.Create(IDD_GET_FILE_PATH));
    dlgtest::Load(dlgtest::FromHex("0A000000140000002C010000C8000000"
                                   "05"
                                   "2F746D702F"),
                  [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(CString("/tmp/"), dlg.m_strPath);
    CString text;
    dlg.GetDlgItemText(IDC_GFP_PATH, text);
    EXPECT_EQ(CString("/tmp/"), text);
    CRect r;
    dlg.GetWindowRect(&r);
    EXPECT_EQ(CRect(10, 20, 310, 220), r);
    dlg.DestroyWindow();
}

} // namespace
