/*
 * Tests CString: slicing that clamps its arguments, searches that return -1, trimming and case
 * changes that touch only ASCII, byte-order comparisons and editing. It also covers GetBuffer and
 * ReleaseBuffer, embedded zero bytes and long Format results. Finally, Format must keep '.'
 * decimals under a comma locale, which a fixture compiles into a scratch folder and loads through
 * LOCPATH.
 */
#include "qnmfc.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct SliceCase {
    const char* name;
    // Captureless lambdas convert to this function pointer, so each table row carries its own
    // call.
    CString (*slice)(const CString&);
    const char* expected;
};

TEST(CStringTest, SlicesClampOutOfRangeArguments)
{
    const CString s("abcdef");
    // A negative start clamps to 0 (Mid(-3,2) gives "ab"), a count past the end clamps to what is
    // left, and a negative count or length gives empty.
    const SliceCase cases[] = {
        {"Mid(2)", [](const CString& t) { return t.Mid(2); }, "cdef"},
        {"Mid(2,3)", [](const CString& t) { return t.Mid(2, 3); }, "cde"},
        {"Mid(-3,2)", [](const CString& t) { return t.Mid(-3, 2); }, "ab"},
        {"Mid(4,100)", [](const CString& t) { return t.Mid(4, 100); }, "ef"},
        {"Mid(9)", [](const CString& t) { return t.Mid(9); }, ""},
        {"Mid(1,-1)", [](const CString& t) { return t.Mid(1, -1); }, ""},
        {"Left(0)", [](const CString& t) { return t.Left(0); }, ""},
        {"Left(4)", [](const CString& t) { return t.Left(4); }, "abcd"},
        {"Left(99)", [](const CString& t) { return t.Left(99); }, "abcdef"},
        {"Left(-1)", [](const CString& t) { return t.Left(-1); }, ""},
        {"Right(2)", [](const CString& t) { return t.Right(2); }, "ef"},
        {"Right(99)", [](const CString& t) { return t.Right(99); }, "abcdef"},
        {"Right(-2)", [](const CString& t) { return t.Right(-2); }, ""},
    };
    for (const SliceCase& c : cases)
        EXPECT_STREQ(c.slice(s), c.expected) << c.name;
}

TEST(CStringTest, SearchesReturnIndexOrMinusOne)
{
    const CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    // The search starts at the given index; a start past the end or a negative one gives -1 rather
    // than being clamped.
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 4), -1);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find('.', -1), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    // Returns the first position holding any of the characters: 'b' at 2 comes before 'c' at 4.
    EXPECT_EQ(s.FindOneOf("cb"), 2);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(CString().Find('a'), -1);
}

TEST(CStringTest, TrimAndCaseTouchOnlyWhatTheyShould)
{
    // The leading run has space, tab, CR and LF, all removed by TrimLeft.
    CString s(" \t\r\n mixed Case \xE9 \n");
    s.TrimLeft();
    EXPECT_STREQ(s, "mixed Case \xE9 \n");
    s.TrimRight();
    EXPECT_STREQ(s, "mixed Case \xE9");
    s.MakeUpper();
    EXPECT_STREQ(s, "MIXED CASE \xE9");  // bytes above 0x7F are never folded
    s.MakeLower();
    EXPECT_STREQ(s, "mixed case \xE9");

    CString x("xxaxx");
    // The single-character overload strips only that character; the string overload treats its
    // argument as a set.
    x.TrimLeft('x');
    EXPECT_STREQ(x, "axx");
    x.TrimRight("x");
    EXPECT_STREQ(x, "a");
    CString blank("   ");
    blank.TrimRight();
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(CStringTest, ComparisonsAreByteOrderAndNoCaseFoldsAscii)
{
    // Ordering is by byte, and 'A' (0x41) sorts before 'a' (0x61).
    EXPECT_LT(CString("ABC").Compare("abc"), 0);
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    // When one string is a prefix of the other, the longer compares greater.
    EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
    EXPECT_TRUE(CString("a") == "a");
    EXPECT_TRUE("b" > CString("a"));
    EXPECT_TRUE(CString("a") != CString("b"));
    // A null pointer compares equal to an empty string.
    EXPECT_TRUE(CString() == static_cast<LPCTSTR>(nullptr));
}

TEST(CStringTest, ConcatenationAndEditing)
{
    CString s = CString("ab") + "cd" + 'e';
    s += CString("f");
    s += "g";
    EXPECT_STREQ(s, "abcdefg");
    // Replace and Remove return how many changes they made; Insert and Delete return the new
    // length: "abXYefg" plus "<" is 8, and removing "ab" leaves "<XYefg", 6.
    EXPECT_EQ(s.Replace("cd", "XYZ"), 1);
    EXPECT_STREQ(s, "abXYZefg");
    EXPECT_EQ(s.Remove('Z'), 1);
    EXPECT_EQ(s.Insert(0, "<"), 8);
    EXPECT_EQ(s.Delete(1, 2), 6);
    EXPECT_STREQ(s, "<XYefg");
    EXPECT_EQ(CString('-', 3), "---");
}

TEST(CStringTest, GetBufferAndReleaseBufferSetTheLength)
{
    CString s("keep");
    // GetBuffer(0) exposes the current content with its terminator.
    char* p = s.GetBuffer(0);
    EXPECT_STREQ(p, "keep");
    // Without an argument ReleaseBuffer takes the length up to the first zero byte.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 4);

    p = s.GetBuffer(16);
    // 17 is room for the 16 characters asked of GetBuffer plus the terminator.
    std::snprintf(p, 17, "%s", "written");
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "written");
    EXPECT_EQ(s.GetLength(), 7);

    s.GetBuffer(16);
    // An explicit length cuts the content at 3 characters, whatever the buffer holds.
    s.ReleaseBuffer(3);
    EXPECT_STREQ(s, "wri");
}

TEST(CStringTest, HoldsEmbeddedZeroBytes)
{
    // Given a length, the constructor keeps bytes after an embedded zero.
    const CString s("a\0b", 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetAt(2), 'b');
}

TEST(CStringTest, FormatWritesLongResultsWhole)
{
    const std::string big(5000, 'q');
    CString s;
    // The result runs past 5000 bytes and must come back whole; "%5.1f" pads 2.2 to width 5.
    s.Format("[%s|%d|%5.1f]", big.c_str(), -42, 2.25);
    EXPECT_EQ(std::string(static_cast<LPCTSTR>(s)), "[" + big + "|-42|  2.2]");
}

// A locale with ',' decimals, compiled into a scratch folder so the test
// does not depend on which locales the machine has installed.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_scratch.path();
        // localedef writes the compiled locale into the scratch folder, and its error output is
        // discarded.
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (m_dir / "de_DE.UTF-8").string() + "' 2>/dev/null";
        // A nonzero status alone does not skip; the test skips only when the locale file is also
        // missing.
        if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(m_dir / "de_DE.UTF-8"))
            GTEST_SKIP() << "localedef cannot build de_DE here";
        // LOCPATH makes setlocale look in the scratch folder for the compiled locale.
        setenv("LOCPATH", m_dir.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "the compiled de_DE locale does not load";
    }
    void TearDown() override
    {
        // Goes back to the C locale and drops LOCPATH so later tests run with the defaults.
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    ScratchDir m_scratch;
    std::filesystem::path m_dir;
};

TEST_F(CommaLocale, FormatKeepsPointDecimals)
{
    char native[32];
    std::snprintf(native, sizeof native, "%.1f", 1.5);
    // Guards the premise: the locale must really print ',' decimals, or the check below proves
    // nothing.
    ASSERT_STREQ(native, "1,5") << "the locale under test must really use ','";

    CString s;
    s.Format("%.2f %g %e", 1.5, 0.25, 1000.0);
    // Format still gives '.' decimals although the locale in force uses ','.
    EXPECT_STREQ(s, "1.50 0.25 1.000000e+03");
    // The thread's own locale is back in force afterwards.
    std::snprintf(native, sizeof native, "%.1f", 2.5);
    // Plain snprintf still prints ',' after Format, so Format leaves the thread's locale as it
    // found it.
    EXPECT_STREQ(native, "2,5");
}

}  // namespace
