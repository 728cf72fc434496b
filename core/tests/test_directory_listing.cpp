// CDirectoryListing: what a plug-in folder scan sees.
#include "DirectoryListing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <climits>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DirectoryListingTest : public testing::Test {
protected:
    // The working folder is saved because the listing changes it; the tests check that it ends in
    // the listed folder. The tree gets two visible .so files, a hidden one, a text file, a
    // subfolder "a" holding c.so, and a hidden folder ".cache".
    void SetUp() override
    {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        saved = buffer;
        std::string pattern = std::string(std::getenv("HOME")) + "/pluginsXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ASSERT_EQ(mkdir((root + "/a").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/.cache").c_str(), 0700), 0);
        for (const char* name : {"b.so", "a.so", ".hidden.so", "notes.txt", "a/c.so"})
            std::ofstream(root + "/" + name) << "x";
    }
    // Restores the saved folder, so later tests start where they did before.
    void TearDown() override { ASSERT_EQ(chdir(saved.c_str()), 0); }

    std::string saved;
    std::string root;
};

TEST_F(DirectoryListingTest, FilesAndSubFoldersWithoutHiddenEntries)
{
    // The last argument turns recursion on; the test with 0 shows the difference. Files come back
    // sorted (a.so before b.so, though b.so was written first). Hidden entries and notes.txt are
    // excluded.
    CDirectoryListing listing(root.c_str(), "*.so", "*.*", 1);
    EXPECT_EQ(std::string((LPCTSTR)listing.Name()), root);
    ASSERT_NE(listing.Files(), nullptr);
    ASSERT_EQ(listing.Files()->GetSize(), 2);
    EXPECT_EQ(std::string((LPCTSTR)listing.Files()->GetAt(0)), "a.so");
    EXPECT_EQ(std::string((LPCTSTR)listing.Files()->GetAt(1)), "b.so");

    ASSERT_NE(listing.Folders(), nullptr);
    ASSERT_EQ(listing.Folders()->GetSize(), 1);
    CDirectoryListing* sub = listing.Folders()->GetAt(0);
    // The root listing keeps the full path as its name, while a subfolder keeps only its own name.
    EXPECT_EQ(std::string((LPCTSTR)sub->Name()), "a");
    ASSERT_NE(sub->Files(), nullptr);
    ASSERT_EQ(sub->Files()->GetSize(), 1);
    EXPECT_EQ(std::string((LPCTSTR)sub->Files()->GetAt(0)), "c.so");

    char buffer[4096];
    EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), root) << "the listed folder stays current";

    // The copy holds the same Files pointer as the original, so both share one array.
    CDirectoryListing copy(listing);
    EXPECT_EQ(copy.Files(), listing.Files());
}

TEST_F(DirectoryListingTest, WithoutRecursionSubFoldersAreNotSearched)
{
    CDirectoryListing listing(root.c_str(), "*.so", "*.*", 0);
    ASSERT_EQ(listing.Folders()->GetSize(), 1);
    // Without recursion the subfolder is still listed, but its Files stays null.
    EXPECT_EQ(listing.Folders()->GetAt(0)->Files(), nullptr);
}

TEST_F(DirectoryListingTest, MissingFolderListsNothing)
{
    // A folder that cannot be entered gives an empty name and null Files and Folders.
    CDirectoryListing listing((root + "/none").c_str(), "*.so", "*.*", 1);
    EXPECT_TRUE(listing.Name().IsEmpty());
    EXPECT_EQ(listing.Files(), nullptr);
    EXPECT_EQ(listing.Folders(), nullptr);
}

// Odd trees: the walk never enters a linked folder, skips what it cannot
// read, goes back by path, and ends in the listed folder with every real
// sibling searched.
TEST_F(DirectoryListingTest, LinksUnreadableAndDeepFoldersKeepTheWalkInPlace)
{
    // Setup: "loop" links to the root itself, "m_link" to a/elsewhere, and "locked" has mode 0300,
    // so it can be entered but not read. "deep" begins a chain 200 folders deep. "z" sorts after
    // the links and holds d.so.
    const std::string other = root + "/a/elsewhere";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((other + "/deeper").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/z").c_str(), 0700), 0);
    std::ofstream(root + "/z/d.so") << "x";
    ASSERT_EQ(symlink(".", (root + "/loop").c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), (root + "/m_link").c_str()), 0);
    ASSERT_EQ(mkdir((root + "/locked").c_str(), 0300), 0);
    std::string deep = root + "/deep";
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << i;
        deep += "/d";
    }

    CDirectoryListing listing(root.c_str(), "*.so", "*.*", 1);
    char buffer[PATH_MAX];
    EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), root) << "the listed folder stays current";
    std::map<std::string, CDirectoryListing*> subs;
    for (INT_PTR i = 0; i < listing.Folders()->GetSize(); ++i)
        subs[(LPCTSTR)listing.Folders()->GetAt(i)->Name()] = listing.Folders()->GetAt(i);
    // Six folders: a, z, loop, m_link, locked and deep. The hidden .cache is excluded.
    ASSERT_EQ(subs.size(), 6u);
    EXPECT_EQ(subs["loop"]->Files(), nullptr) << "a link to the folder itself is not entered";
    EXPECT_EQ(subs["m_link"]->Files(), nullptr) << "a link to another tree is not entered";
    ASSERT_NE(subs["z"]->Files(), nullptr) << "a sibling after the link is still searched";
    EXPECT_EQ(subs["z"]->Files()->GetSize(), 1);
    ASSERT_NE(subs["locked"]->Files(), nullptr);
    EXPECT_EQ(subs["locked"]->Files()->GetSize(), 0) << "an unreadable folder gives nothing";
    int depth = 0;
    // Walks while each level has exactly one subfolder. The chain is deep plus 199 nested "d"
    // folders, so the walk takes 199 steps before reaching the last "d", which has none.
    for (CDirectoryListing* at = subs["deep"]; at->Folders() && at->Folders()->GetSize() == 1; ++depth)
        at = at->Folders()->GetAt(0);
    EXPECT_EQ(depth, 199);
    // Makes the folder readable again once the test is done with it.
    chmod((root + "/locked").c_str(), 0700);
}

// A folder path longer than MAX_PATH is kept whole.
TEST_F(DirectoryListingTest, LongPathIsKeptWhole)
{
    std::string longPath = root;
    // Grows in 41-character segments until the path passes 320 characters, beyond MAX_PATH.
    while (longPath.size() < 320)
        longPath += "/" + std::string(40, 'p');
    ASSERT_EQ(std::system(("mkdir -p '" + longPath + "'").c_str()), 0);
    std::ofstream(longPath + "/x.so") << "x";
    CDirectoryListing listing(longPath.c_str(), "*.so", "*.*", 1);
    EXPECT_EQ(std::string((LPCTSTR)listing.Name()), longPath);
    ASSERT_NE(listing.Files(), nullptr);
    EXPECT_EQ(listing.Files()->GetSize(), 1);
}

} // namespace
