// INI files by path: lines as written, and a profile that is not a file.
#include "qnmfcgui.h"

#include <gtest/gtest.h>

#include "qntest/fifo.h"

#include <fstream>
#include <string>

namespace {

std::string WindowsDir()
{
    char dir[MAX_PATH];
    GetWindowsDirectoryA(dir, sizeof dir);
    return dir;
}

TEST(Profile, EntriesAreReadFromCrLfAndLfLines)
{
    const CString path = (WindowsDir() + "/lines.ini").c_str();
    std::ofstream(static_cast<LPCTSTR>(path), std::ios::binary) << "[A]\r\nx=1\r\n\r\n[B]\ny = two words\nlast=3";
    EXPECT_STREQ(QnIniRead(path, "A", "x", "-"), "1");
    EXPECT_STREQ(QnIniRead(path, "b", "Y", "-"), "two words");
    EXPECT_STREQ(QnIniRead(path, "B", "last", "-"), "3");
    EXPECT_STREQ(QnIniRead(path, "B", "x", "-"), "-");
    ASSERT_TRUE(QnIniWrite(path, "A", "z", "9"));
    EXPECT_STREQ(QnIniRead(path, "A", "z", "-"), "9");
    EXPECT_STREQ(QnIniRead(path, "B", "last", "-"), "3");
}

// A named pipe where the profile should be would hold the program at start
// until some other program wrote to it.
TEST(Profile, APipeReadsAsAnEmptyProfileWithoutWaiting)
{
    qntest::BlockingFifo fifo(WindowsDir() + "/pipe.ini");
    ASSERT_TRUE(fifo.Made());
    BOOL found = TRUE;
    EXPECT_STREQ(QnIniRead(fifo.Path().c_str(), "A", "x", "default", &found), "default");
    EXPECT_FALSE(found);
    EXPECT_FALSE(fifo.Released());
}

} // namespace
