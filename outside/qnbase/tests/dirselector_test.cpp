// CDirSelectorDialog through the GUI layer's scripted common dialogs.
#include "qnbase.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string Cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

struct BrowseCase {
    const char* name;
    QnCommonDialogAnswer answer;
    const char* initial;      // given to the constructor
    int expectResult;
    const char* expectPath;   // null: the start folder stays
};

TEST(DirSelectorDialog, ReturnsTheChosenFolderOrKeepsTheOldOneOnCancel)
{
    const BrowseCase cases[] = {
        {"chosen", QnCommonDialogAnswer::Path("/srv/plugins"), "/opt", 1, "/srv/plugins"},
        {"trailing separator dropped", QnCommonDialogAnswer::Path("/srv/images/"), "/opt", 1, "/srv/images"},
        {"root kept", QnCommonDialogAnswer::Path("/"), "/opt", 1, "/"},
        {"cancelled", QnCommonDialogAnswer::Cancel(), "/opt", 0, nullptr},
        {"empty answer is no folder", QnCommonDialogAnswer::Path(""), "/opt", 0, nullptr},
    };
    for (const BrowseCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQnCommonDialogScript script({c.answer});
        CDirSelectorDialog dlg("LookFor IP-Dll", c.initial);
        EXPECT_EQ(dlg.DoBrowse(), c.expectResult);
        EXPECT_STREQ(dlg.GetPath().GetString(), c.expectPath ? c.expectPath : c.initial);

        const auto records = script.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].kind, QnCommonDialogKind::Folder);
        EXPECT_EQ(records[0].title, "LookFor IP-Dll");
        EXPECT_EQ(records[0].initial, c.initial);
    }
}

TEST(DirSelectorDialog, StartsInTheCurrentDirectoryAndTakesATitleSetLater)
{
    CQnCommonDialogScript script({QnCommonDialogAnswer::Path("/var/tmp")});
    CDirSelectorDialog dlg;
    dlg.SetTitle("Select a Directory for ImageFile");
    ASSERT_EQ(dlg.DoBrowse(), 1);
    EXPECT_STREQ(dlg.GetPathName(), "/var/tmp");
    const auto records = script.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, "Select a Directory for ImageFile");
    EXPECT_EQ(records[0].initial, Cwd());
}

TEST(DirSelectorDialog, BrowsesFromAWorkerThread)
{
    CQnCommonDialogScript script({QnCommonDialogAnswer::Path("/usr/lib")});
    int result = -1;
    CString path;
    std::thread worker([&] {
        CDirSelectorDialog dlg("Please select a directory where I should scan for QnCadProcessor DLL");
        result = dlg.DoBrowse();
        path = dlg.GetPath();
    });
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(path.GetString(), "/usr/lib");
}

TEST(DirSelectorDialog, WithoutAGuiOrScriptItIsCancelled)
{
    CDirSelectorDialog dlg("Please select a directory where I should scan for ImageProcessor DLL", "/opt");
    EXPECT_EQ(dlg.DoBrowse(), 0);
    EXPECT_STREQ(dlg.GetPathName(), "/opt");
}

} // namespace
