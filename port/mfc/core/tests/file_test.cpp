/*
 * Tests CFile, CStdioFile and CMemFile against files in a fresh scratch directory. The tests cover
 * open-mode flags and truncation, and the exception record filled by a failed open, including
 * refusals of pipes and devices. They also cover backslash separators, text line reads and writes,
 * and growth of memory files against fixed buffers.
 */
#include "qnmfc.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "qntest/fifo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Each test gets its own ScratchDir. writeAll creates or truncates a file, and readAll reads the
// whole file and checks the byte count.
class FileTest : public ::testing::Test {
protected:
    CString path(const char* name) const { return m_dir / name; }

    void writeAll(const CString& p, const std::string& bytes)
    {
        CFile f(p, CFile::modeCreate | CFile::modeWrite);
        f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    }

    std::string readAll(const CString& p)
    {
        CFile f(p, CFile::modeRead);
        std::string bytes(f.GetLength(), '\0');
        EXPECT_EQ(f.Read(bytes.data(), static_cast<UINT>(bytes.size())), bytes.size());
        return bytes;
    }

    ScratchDir m_dir;
};

TEST_F(FileTest, OpenModesCreateTruncateOrKeep)
{
    const CString p = path("modes.bin");
    writeAll(p, "0123456789");
    {
        // The contents go from "0123456789" to "01ab456789" after the write at offset 2, then to
        // "01ab45" after SetLength(6).
        CFile f(p, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(f.GetLength(), 10u);
        f.Seek(2, CFile::begin);
        f.Write("ab", 2);
        EXPECT_EQ(f.GetPosition(), 4u);
        EXPECT_EQ(f.SeekToEnd(), 10u);
        f.SetLength(6);
    }
    EXPECT_EQ(readAll(p), "01ab45");
    {
        CFile f(p, CFile::modeWrite);  // no create: the bytes after the write stay
        f.Write("X", 1);
    }
    EXPECT_EQ(readAll(p), "X1ab45");
    { CFile f(p, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite); }
    EXPECT_EQ(readAll(p), "");
}

TEST_F(FileTest, OpenFailuresFillTheExceptionRecord)
{
    ASSERT_FALSE(m_dir.path().empty());
    // Reading a pipe would wait for a writer (or read forever from a
    // device): a file opened for reading is a regular file or nothing.
    qntest::BlockingFifo fifo(std::string(path("pipe.bin")));
    ASSERT_TRUE(fifo.Made());
    const struct {
        CString file;
        UINT flags;
        int cause;
        int osError;
    } cases[] = {
        {path("missing.bin"), CFile::modeRead, CFileException::fileNotFound, ENOENT},
        {path(""), CFile::modeRead, CFileException::accessDenied, EISDIR},
        {path("missing/dir/x.bin"), CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound, ENOENT},
        {path("pipe.bin"), CFile::modeRead, CFileException::invalidFile, ENODEV},
        {"/dev/zero", CFile::modeRead | CFile::shareDenyWrite, CFileException::invalidFile, ENODEV},
    };
    // A failed Open returns false and fills the cause, the OS error and the file name. It leaves
    // m_hFile at hFileNull. The pipe and /dev/zero cases are refused as invalidFile with ENODEV
    // rather than opened.
    for (const auto& c : cases) {
        CFile f;
        CFileException error;
        EXPECT_FALSE(f.Open(c.file, c.flags, &error)) << (LPCTSTR)c.file;
        EXPECT_EQ(error.m_cause, c.cause) << (LPCTSTR)c.file;
        EXPECT_EQ(error.m_lOsError, c.osError) << (LPCTSTR)c.file;
        EXPECT_STREQ(error.m_strFileName, c.file);
        EXPECT_EQ(f.m_hFile, static_cast<int>(CFile::hFileNull));
    }

    int cause = -1;
    // The constructor form throws a heap CFileException instead of returning false.
    try {
        CFile f(path("missing.bin"), CFile::modeRead);
    } catch (CFileException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CFileException::fileNotFound);

    CStdioFile text;
    CFileException error;
    EXPECT_FALSE(text.Open(path("pipe.bin"), CFile::modeRead | CFile::typeText, &error));
    char message[256] = {};
    // The message names the path and explains that the file is not a regular file.
    ASSERT_TRUE(error.GetErrorMessage(message, sizeof message));
    EXPECT_EQ(std::string(message), "File error on " + std::string(path("pipe.bin")) +
                                        ": it is a pipe, a device or a socket, not a regular file.");
    EXPECT_FALSE(fifo.Released());
}

// Writing through a handle opened with modeRead throws invalidFile.
TEST_F(FileTest, WriteToAReadOnlyFileThrows)
{
    const CString p = path("ro.bin");
    writeAll(p, "x");
    CFile f(p, CFile::modeRead);
    int cause = -1;
    try {
        f.Write("y", 1);
    } catch (CFileException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CFileException::invalidFile);
}

TEST_F(FileTest, BackslashPathsOpenTheSameFile)
{
    ASSERT_EQ(::mkdir(path("sub"), 0700), 0);
    // A backslash works as a path separator, so the file written through "sub\\name.part.ini" is
    // read back through "sub/name.part.ini".
    writeAll(path("sub") + "\\name.part.ini", "abc");
    EXPECT_EQ(readAll(path("sub/name.part.ini")), "abc");
    CFile f(path("sub") + "\\name.part.ini", CFile::modeRead);
    EXPECT_STREQ(f.GetFileName(), "name.part.ini");
    // The title drops only the last extension, so "name.part.ini" gives "name.part". Rename and
    // Remove below accept either separator.
    EXPECT_STREQ(f.GetFileTitle(), "name.part");
    CFile::Rename(path("sub") + "\\name.part.ini", path("sub/other.ini"));
    CFile::Remove(path("sub\\other.ini"));
    CFile gone;
    EXPECT_FALSE(gone.Open(path("sub/other.ini"), CFile::modeRead));
}

TEST_F(FileTest, StdioLinesAcceptCrLfAndWriteLf)
{
    const CString p = path("lines.txt");
    writeAll(p, "one\r\ntwo\n\nlast");
    CStdioFile in(p, CFile::modeRead | CFile::typeText);
    CString line;
    const char* expected[] = {"one", "two", "", "last"};
    for (const char* e : expected) {
        ASSERT_TRUE(in.ReadString(line));
        EXPECT_STREQ(line, e);
    }
    EXPECT_FALSE(in.ReadString(line));
    in.SeekToBegin();
    char buf[16];
    // The buffer form keeps the newline but still drops the CR of CRLF, giving "one\n". With a
    // size of 3 it reads at most 2 characters, which gives "tw".
    ASSERT_NE(in.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "one\n");
    ASSERT_NE(in.ReadString(buf, 3), nullptr);
    EXPECT_STREQ(buf, "tw");
    in.Close();

    {
        CStdioFile out(p, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        out.WriteString("a\nb\n");
        // Text mode writes LF unchanged, so the two lines take 4 bytes.
        EXPECT_EQ(out.GetLength(), 4u);
    }
    EXPECT_EQ(readAll(p), "a\nb\n");
}

TEST(CMemFileTest, GrowsOnWriteAndRefusesToGrowAFixedBuffer)
{
    // Seeking to 3 and writing 2 bytes grows the file to 5, and the gap is read back as NULs.
    CMemFile grow(16);
    grow.Seek(3, CFile::begin);
    grow.Write("ab", 2);
    EXPECT_EQ(grow.GetLength(), 5u);
    char out[5];
    grow.SeekToBegin();
    ASSERT_EQ(grow.Read(out, sizeof out), 5u);
    EXPECT_EQ(std::string(out, 5), std::string("\0\0\0ab", 5));

    BYTE fixed[4] = {1, 2, 3, 4};
    CMemFile mem(fixed, sizeof fixed);
    // A write that would run past the 4-byte fixed buffer throws CMemoryException. fixed[3] stays
    // 4, so no part of the write lands.
    mem.Seek(3, CFile::begin);
    bool refused = false;
    try {
        mem.Write("xy", 2);
    } catch (CMemoryException* e) {
        refused = true;
        e->Delete();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(fixed[3], 4);
}

}  // namespace
