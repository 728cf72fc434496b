// The save helper: what a save replaces, what it never touches, and what
// the saved file keeps of the old one.
#include "qnwin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char buf[MAX_PATH];
        ASSERT_GT(GetWindowsDirectoryA(buf, sizeof buf), 0u);
        dir_ = std::string(buf) + "/save-" + std::to_string(counter_++);
        fs::create_directories(dir_ + "/real");
    }

    std::string P(const std::string& name) const { return dir_ + "/" + name; }

    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Save(const std::string& path, const std::string& text)
    {
        return QnSaveWholeFile(path.c_str(), text.data(), text.size());
    }
    std::vector<std::string> Names(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(P(folder)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t Mode(const std::string& path)
    {
        struct stat st{};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    std::string dir_;
    static inline int counter_ = 0;
};

}  // namespace

// The mode of the file saved over carries over: a private file stays
// private, a read-only one read-only. A new file gets what any new file gets.
TEST_F(SaveFileTest, TheSavedFileKeepsTheOldModeOrTheNewFileMode)
{
    for (mode_t mode : {0600, 0640, 0444, 0755}) {
        const std::string path = P("real/m" + std::to_string(mode));
        Put(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(Save(path, "new"));
        EXPECT_EQ(Get(path), "new");
        EXPECT_EQ(Mode(path), mode) << std::oct << mode;
    }
    const mode_t mask = ::umask(027);
    EXPECT_TRUE(Save(P("real/fresh"), "x"));
    ::umask(mask);
    EXPECT_EQ(Mode(P("real/fresh")), 0640u);
}

// Tests run as root here, so the owner can be given back: another user's
// file stays theirs after we save it.
TEST_F(SaveFileTest, TheSavedFileKeepsItsOwnerWherePossible)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const std::string path = P("real/theirs");
    Put(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(Save(path, "new"));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
}

// A link stays a link and the file it names gets the bytes, through chains
// of absolute and relative links; a dangling link creates the file it names.
TEST_F(SaveFileTest, LinksStayAndTheFileTheyNameIsSaved)
{
    Put(P("real/target"), "old");
    ASSERT_EQ(::chmod(P("real/target").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real/target", P("rel").c_str()), 0);
    ASSERT_EQ(::symlink(P("rel").c_str(), P("abs").c_str()), 0);
    ASSERT_EQ(::symlink("../real/none", P("real/dangling").c_str()), 0);
    ASSERT_TRUE(Save(P("abs"), "via two links"));
    EXPECT_EQ(Get(P("real/target")), "via two links");
    EXPECT_TRUE(fs::is_symlink(P("abs")));
    EXPECT_TRUE(fs::is_symlink(P("rel")));
    EXPECT_EQ(Mode(P("real/target")), 0600u);
    ASSERT_TRUE(Save(P("real/dangling"), "made"));
    EXPECT_TRUE(fs::is_symlink(P("real/dangling")));
    EXPECT_EQ(Get(P("real/none")), "made");
    // The temporaries were made beside the real files and are gone.
    EXPECT_EQ(Names("real"), (std::vector<std::string>{"dangling", "none", "target"}));

    ASSERT_EQ(::symlink("loop2", P("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", P("loop2").c_str()), 0);
    errno = 0;
    EXPECT_FALSE(Save(P("loop1"), "x"));
    EXPECT_EQ(errno, ELOOP);
}

// Whatever already lies under a temporary-looking name (a killed save's
// file, a link planted to another file) is neither opened nor removed.
TEST_F(SaveFileTest, NamesAlreadyTakenAreNeverWrittenThrough)
{
    const std::string path = P("real/doc");
    Put(path, "old");
    Put(P("victim"), "victim");
    ASSERT_EQ(::symlink(P("victim").c_str(), (path + ".tmp").c_str()), 0);
    Put(path + ".stale", "left by a killed save");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Save(path, "new " + std::to_string(i)));
    EXPECT_EQ(Get(path), "new 2");
    EXPECT_EQ(Get(P("victim")), "victim");
    EXPECT_EQ(Names("real"), (std::vector<std::string>{"doc", "doc.stale", "doc.tmp"}));
}

// A save that is abandoned, or whose target cannot be replaced, leaves the
// target as it was and no temporary behind; what is not a regular file is
// refused before anything is made.
TEST_F(SaveFileTest, FailedOrAbandonedSavesLeaveTheTarget)
{
    const std::string path = P("real/kept");
    Put(path, "old");
    {
        QnSaveFile save;
        ASSERT_TRUE(save.Begin(path.c_str()));
        EXPECT_EQ(save.Target(), path);
        EXPECT_EQ(fs::path(save.TempPath()).parent_path(), fs::path(P("real")));
        ASSERT_TRUE(save.Write("half", 4));
    }
    EXPECT_EQ(Get(path), "old");
    EXPECT_EQ(Names("real"), std::vector<std::string>{"kept"});

    ASSERT_EQ(::mkfifo(P("real/fifo").c_str(), 0600), 0);
    fs::create_directories(P("real/folder"));
    ASSERT_EQ(::symlink("folder", P("real/to-folder").c_str()), 0);
    const struct {
        const char* name;
        int error;
    } refused[] = {{"real/fifo", EINVAL}, {"real/folder", EISDIR}, {"real/to-folder", EISDIR}, {"none/x", ENOENT}};
    for (const auto& c : refused) {
        errno = 0;
        EXPECT_FALSE(Save(P(c.name), "x")) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
    EXPECT_TRUE(fs::is_fifo(P("real/fifo")));
    EXPECT_EQ(Names("real"), (std::vector<std::string>{"fifo", "folder", "kept", "to-folder"}));
}

// A hard-linked file is split: the saved name gets the new bytes, the other
// names keep the old ones (see the README).
TEST_F(SaveFileTest, AHardLinkedFileIsSplit)
{
    Put(P("real/one"), "old");
    ASSERT_EQ(::link(P("real/one").c_str(), P("real/two").c_str()), 0);
    ASSERT_TRUE(Save(P("real/one"), "new"));
    EXPECT_EQ(Get(P("real/one")), "new");
    EXPECT_EQ(Get(P("real/two")), "old");
}
