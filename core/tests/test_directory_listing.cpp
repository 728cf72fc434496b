// CDirectoryListing: what a plug-in folder scan sees.
#include "DirectoryListing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DirectoryListingTest : public testing::Test {
protected:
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
    void TearDown() override { ASSERT_EQ(chdir(saved.c_str()), 0); }

    std::string saved;
    std::string root;
};

TEST_F(DirectoryListingTest, FilesAndSubFoldersWithoutHiddenEntries)
{
    CDirectoryListing listing(root.c_str(), "*.so", "*.*", 1);
    EXPECT_EQ(std::string((LPCTSTR)listing.Name()), root);
    ASSERT_NE(listing.Files(), nullptr);
    ASSERT_EQ(listing.Files()->GetSize(), 2);
    EXPECT_EQ(std::string((LPCTSTR)listing.Files()->GetAt(0)), "a.so");
    EXPECT_EQ(std::string((LPCTSTR)listing.Files()->GetAt(1)), "b.so");

    ASSERT_NE(listing.Folders(), nullptr);
    ASSERT_EQ(listing.Folders()->GetSize(), 1);
    CDirectoryListing* sub = listing.Folders()->GetAt(0);
    EXPECT_EQ(std::string((LPCTSTR)sub->Name()), "a");
    ASSERT_NE(sub->Files(), nullptr);
    ASSERT_EQ(sub->Files()->GetSize(), 1);
    EXPECT_EQ(std::string((LPCTSTR)sub->Files()->GetAt(0)), "c.so");

    char buffer[4096];
    EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), root) << "the listed folder stays current";

    CDirectoryListing copy(listing);
    EXPECT_EQ(copy.Files(), listing.Files());
}

TEST_F(DirectoryListingTest, WithoutRecursionSubFoldersAreNotSearched)
{
    CDirectoryListing listing(root.c_str(), "*.so", "*.*", 0);
    ASSERT_EQ(listing.Folders()->GetSize(), 1);
    EXPECT_EQ(listing.Folders()->GetAt(0)->Files(), nullptr);
}

TEST_F(DirectoryListingTest, MissingFolderListsNothing)
{
    CDirectoryListing listing((root + "/none").c_str(), "*.so", "*.*", 1);
    EXPECT_TRUE(listing.Name().IsEmpty());
    EXPECT_EQ(listing.Files(), nullptr);
    EXPECT_EQ(listing.Folders(), nullptr);
}

} // namespace
