// Core utilities: the printf-style boxes and their buffer limit, the
// version table, directory macros, the archive file and the drawing lock.
#include "ArchiveFile.h"
#include "DirectoryString.h"
#include "QnCoreUtil.h"
#include "ShareClientDC.h"
#include "qnbase.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(MessageFunctions, BoxesCarryTheFormattedTextAndTheirButtons)
{
    // The scripted answers are handed out in call order: IDOK to the message box, then IDYES and
    // IDNO to the two yes/no boxes. Each box shown is recorded.
    CQnMessageBoxScript boxes({IDOK, IDYES, IDNO});
    MessageBoxPrintf("%s thread crashed,\nProcessing will stop", "Grabber");
    EXPECT_EQ(YesNoBoxPrintf("Kill %d?", 3), IDYES);
    EXPECT_EQ(YesNoBoxPrintf("Again"), IDNO);
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Grabber thread crashed,\nProcessing will stop");
    // Only the button bits are compared for the plain box, while the yes/no box must match its
    // whole type: the buttons plus the question icon.
    EXPECT_EQ(records[0].type & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(records[1].text, "Kill 3?");
    EXPECT_EQ(records[1].type, MB_YESNO | MB_ICONQUESTION);
}

TEST(MessageFunctions, TextLongerThanTheBufferIsCutAt1023Characters)
{
    CQnMessageBoxScript boxes({IDOK, IDYES});
    // 3000 characters is far past the 1023-character cut. The cut falls inside the name, so
    // neither the " thread crashed" suffix nor the "?" survives in either record.
    const std::string longName(3000, 'x');
    MessageBoxPrintf("%s thread crashed", longName.c_str());
    YesNoBoxPrintf("%s?", longName.c_str());
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, std::string(1023, 'x'));
    EXPECT_EQ(records[1].text, std::string(1023, 'x'));
}

TEST(MessageFunctions, ConsolePrintfWithoutConsoleDoesNothing)
{
    // Depends on no earlier test leaving a console installed. The test below resets the global for
    // that reason.
    ASSERT_EQ(g_pQnConsole, nullptr);
    EXPECT_EQ(ConsolePrintf("%d frames\n", 12), 0);
}

TEST(MessageFunctions, ConsolePrintfAppendsToTheConsoleFromAnyThread)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Console host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 100), nullptr, 0));
    CStdioEdit console;
    ASSERT_TRUE(console.Create(WS_CHILD | ES_MULTILINE | ES_READONLY, CRect(0, 0, 300, 100), &host, 1020));
    g_pQnConsole = &console;
    // The result is the length of the formatted text: "12 frames\n" is 10 characters, and "Grabber
    // done\n" below is 13.
    EXPECT_EQ(ConsolePrintf("%d frames\n", 12), 10);
    int fromWorker = 0;
    std::thread worker([&] { fromWorker = ConsolePrintf("%s done\n", "Grabber"); });
    worker.join();
    EXPECT_EQ(fromWorker, 13);
    // The edit's text is polled while messages are pumped, until both lines show in the order they
    // were printed, including the one from the worker thread.
    const bool shown = PumpUntil([&] {
        CString text;
        console.GetWindowText(text);
        return text == "12 frames\nGrabber done\n";
    });
    // Reset before the expectation, so a failure here cannot leave a dangling console for the test
    // above, which asserts the global is null.
    g_pQnConsole = NULL;
    EXPECT_TRUE(shown);
}

TEST(MessageFunctions, PumpOneMessageTakesAtMostOneAndNeverWaits)
{
    // The expected counts are two messages for two calls, and none when PumpsDuring is given 0. A
    // call that waited for a message would hang this test.
    const int taken = PumpsDuring([] {
        PumpOneMessage();
        PumpOneMessage();
    });
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(PumpsDuring([] { PumpOneMessage(); }, 0), 0);
}

TEST(Version, TableAndUnknownIndexLine)
{
    // Indices 0 through 4 return these entries and print nothing. Indices 5 and -1 fall outside
    // the table: they return 0 and write exactly one line to stderr.
    const int expected[] = {594, 566, 692, 128, 303};
    CaptureStderr();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GQnGetVersion(i), expected[i]) << i;
    EXPECT_EQ(GetCapturedStderr(), "");
    for (int index : {5, -1}) {
        CaptureStderr();
        EXPECT_EQ(GQnGetVersion(index), 0);
        EXPECT_EQ(GetCapturedStderr(), "GQnGetVersion() is going to return 0\n");
    }
}

// Fixes the date that "[datedir]" reads.
class CFixedDateDirectoryString : public CDirectoryString {
public:
    // The date lives in statics shared by all instances, so two live instances overwrite each
    // other's date. The function pointer swap affects every CDirectoryString until the destructor
    // puts GetLocalTime back.
    explicit CFixedDateDirectoryString(WORD day, WORD month, WORD year)
    {
        s_day = day;
        s_month = month;
        s_year = year;
        s_pfnGetLocalTime = &Fixed;
    }
    // Restores the real clock, so later tests that expand "[datedir]" read the actual date again.
    ~CFixedDateDirectoryString() override { s_pfnGetLocalTime = &GetLocalTime; }

private:
    // Zeroes the whole structure first, so only day, month and year carry values.
    static void Fixed(SYSTEMTIME* t)
    {
        *t = SYSTEMTIME{};
        t->wDay = s_day;
        t->wMonth = s_month;
        t->wYear = s_year;
    }
    static inline WORD s_day, s_month, s_year;
};

std::string Cwd()
{
    char buffer[4096];
    // Returns an empty string when getcwd fails, for instance when the path does not fit in 4096
    // bytes.
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Traced cases: day 5, month 3, year 2026 become "05032026/", day and month padded to two digits.
// Every result ends in exactly one slash, and "already/" is not doubled. An empty text becomes
// "/". Unknown or upper-case macros vanish. An unclosed bracket stays literal. "[systemdir]"
// becomes "/usr/lib".
TEST(DirectoryString, MacroExpansion)
{
    CFixedDateDirectoryString date(5, 3, 2026);
    // QN_WINDOWS_DIR must be set in the test environment. Building a std::string from a null
    // getenv result is undefined.
    const std::string windows = std::getenv("QN_WINDOWS_DIR");
    const std::string cwd = Cwd();
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"[datedir]", "05032026/"},
        {"[windowsdir]", windows + "/"},
        {"[currentdir]data", cwd + "/data/"},
        {"[windowsdir]QnCad", windows + "/QnCad/"},
        {"", "/"},
        {"[nomacro]a", "a/"},
        {"[WINDOWSDIR]", "/"},
        {"abc[windowsdir", "abc[windowsdir/"},
        {"logs/[datedir]x[systemdir]", "logs/05032026/x/usr/lib/"},
        {"already/", "already/"},
    };
    for (const Case& c : cases) {
        CDirectoryString s(c.text);
        EXPECT_EQ(std::string((LPCTSTR)s.m_strPath), c.expected) << c.text;
    }
}

// A current folder longer than MAX_PATH is expanded whole, never as "/".
TEST(DirectoryString, CurrentDirLongerThanMaxPath)
{
    // The previous folder is saved, and restored before the expectation, so a failing check does
    // not leave the process inside the long folder.
    const std::string saved = Cwd();
    std::string longPath = std::string(std::getenv("HOME")) + "/longcwd";
    // Grows in 51-character segments until the path is at least 320 characters, past the usual
    // 260-character MAX_PATH.
    while (longPath.size() < 320)
        longPath += "/" + std::string(50, 'q');
    ASSERT_EQ(std::system(("mkdir -p '" + longPath + "'").c_str()), 0);
    ASSERT_EQ(chdir(longPath.c_str()), 0);
    CDirectoryString s("[currentdir]");
    ASSERT_EQ(chdir(saved.c_str()), 0);
    EXPECT_EQ(std::string((LPCTSTR)s.m_strPath), longPath + "/");
}

TEST(DirectoryString, AssignmentAppendAndDirectories)
{
    CFixedDateDirectoryString date(31, 12, 1999);
    const std::string windows = std::getenv("QN_WINDOWS_DIR");
    CDirectoryString s;
    // A default object and ProcessMacros(nullptr) both leave the path empty. An empty string
    // instead yields "/", as the table above shows.
    EXPECT_TRUE(s.m_strPath.IsEmpty());
    s.ProcessMacros(nullptr);
    EXPECT_TRUE(s.m_strPath.IsEmpty());

    // Assignment and += both re-run macro expansion and the trailing slash. A lone '[' appended as
    // a character stays literal before the added slash.
    EXPECT_EQ(std::string((LPCTSTR)(s = "[windowsdir]")), windows + "/");
    EXPECT_EQ(std::string((LPCTSTR)(s += "sub")), windows + "/sub/");
    EXPECT_EQ(std::string((LPCTSTR)(s += '[')), windows + "/sub/[/");
    CDirectoryString copy(s);
    EXPECT_EQ(copy.m_strPath, s.m_strPath);

    // Replaces the whole path with the date folder. Day 31, month 12, year 1999 gives "31121999/".
    s.GetDateDirectory();
    EXPECT_EQ(std::string((LPCTSTR)s.m_strPath), "31121999/");
    s.GetCurrentDirectory();
    EXPECT_EQ(std::string((LPCTSTR)s.m_strPath), Cwd() + "/");
    CDirectoryString wide(L"[datedir]w");
    EXPECT_EQ(std::string((LPCTSTR)wide.m_strPath), "31121999/w/");
}

class ArchiveFileTest : public testing::Test {
protected:
    // Files go under HOME, so HOME must be set. The names are fixed, so each test uses a different
    // file.
    void SetUp() override { dir = std::string(std::getenv("HOME")); }
    std::string dir;
};

TEST_F(ArchiveFileTest, MissingFileGivesNoArchive)
{
    CArchiveFile file;
    // A missing file fails to open for loading and leaves no archive behind.
    EXPECT_FALSE(file.OpenArchive((dir + "/missing.ini").c_str(), CArchive::load));
    EXPECT_EQ(file.GetArchive(), nullptr);
}

TEST_F(ArchiveFileTest, StoredRecordIsWrittenOnCloseAndLoadsBack)
{
    const std::string path = dir + "/record.ini";
    {
        CArchiveFile file;
        ASSERT_TRUE(file.OpenArchive(path.c_str(), CArchive::store));
        ASSERT_NE(file.GetArchive(), nullptr);
        EXPECT_TRUE(file.GetArchive()->IsStoring());
        // The expected bytes below show the int stored low byte first (04 03 02 01) and the
        // CString stored as a one-byte length, 02, then its characters.
        file.Archive() << 0x01020304 << CString("ab");
        file.Close();
        // Close both writes the file and drops the archive, so GetArchive is null again.
        EXPECT_EQ(file.GetArchive(), nullptr);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<unsigned char> expected = {0x04, 0x03, 0x02, 0x01, 0x02, 'a', 'b'};
    EXPECT_EQ(bytes, expected);

    CArchiveFile file;
    ASSERT_TRUE(file.OpenArchive(path.c_str(), CArchive::load));
    int value = 0;
    CString text;
    file.Archive() >> value >> text;
    EXPECT_EQ(value, 0x01020304);
    EXPECT_EQ(std::string((LPCTSTR)text), "ab");
    file.Close();
    EXPECT_EQ(file.GetArchive(), nullptr);
}

static std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Temporaries a save of `path` left beside it: names that begin with the
// file's name and a dot.
static int Leftovers(const std::string& path)
{
    // For "/home/u/kept.ini" the folder is "/home/u" and the prefix is "kept.ini.". The
    // rfind(prefix, 0) test below is a starts-with check, so "kept.ini" itself never counts.
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

// Each int takes four bytes, so {1, 2, 3} makes a 12-byte file.
static void StoreInts(const std::string& path, std::initializer_list<int> values)
{
    CArchiveFile file;
    ASSERT_TRUE(file.OpenArchive(path.c_str(), CArchive::store));
    for (int v : values)
        file.Archive() << v;
    file.Close();
}

// A store replaces the user's file, not what stands for it: a private file
// stays private, a linked file gets the bytes and the link stays, and a link
// left under the old temporary name is never written through.
TEST_F(ArchiveFileTest, StoreKeepsTheModeTheLinkAndForeignFiles)
{
    // Setup: real.ini is mode 0600 and reached through link.ini. A stray link named ".tmp" beside
    // each name points at victim, which must stay untouched.
    const std::string real = dir + "/real.ini", link = dir + "/link.ini", victim = dir + "/victim";
    StoreInts(real, {1});
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    std::ofstream(victim) << "not ours";
    ASSERT_EQ(::symlink(victim.c_str(), (link + ".tmp").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (real + ".tmp").c_str()), 0);
    StoreInts(link, {2});
    struct stat st{};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    // One int, 2, stored low byte first, arrives in the file the link points to.
    EXPECT_EQ(FileBytes(real), (std::vector<unsigned char>{2, 0, 0, 0}));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(victim), (std::vector<unsigned char>{'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));
}

// A save that fails part-way (here the file size limit stands for a full
// disk) or is abandoned before Close keeps the old file whole and leaves
// no temporary behind.
TEST_F(ArchiveFileTest, FailedOrAbandonedStoreKeepsTheOldFile)
{
    const std::string path = dir + "/kept.ini";
    StoreInts(path, {1, 2, 3});
    const std::vector<unsigned char> old = FileBytes(path);
    ASSERT_EQ(old.size(), 12u);

    {
        // The writer goes out of scope without Close. The expectations that follow require the old
        // 12 bytes to stand and no "kept.ini." file to remain.
        CArchiveFile file;
        ASSERT_TRUE(file.OpenArchive(path.c_str(), CArchive::store));
        file.Archive() << 7;
    }
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(Leftovers(path), 0);

    bool threw = false;
    {
        // An 8-byte size limit is far below the 256 bytes of 64 ints, so the write fails. The test
        // expects the failure as a CException pointer thrown from Close and released with Delete.
        CFileSizeLimit limit(8);
        ASSERT_TRUE(limit.Set());
        CArchiveFile file;
        if (file.OpenArchive(path.c_str(), CArchive::store)) {
            for (int i = 0; i < 64; ++i)
                file.Archive() << i;
            try {
                file.Close();
            } catch (CException* e) {
                threw = true;
                e->Delete();
            }
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(Leftovers(path), 0);
}

// A file the user may only read (a read-only medium, another user's file)
// still loads. Root passes permission checks, so the loading thread drops
// its capabilities first; they are per thread.
TEST_F(ArchiveFileTest, ReadOnlyFileLoads)
{
    const std::string path = dir + "/readonly.ini";
    StoreInts(path, {42});
    ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
    int value = 0;
    bool opened = false;
    std::thread reader([&] {
        // Version 3 of the capability interface takes two data structures. Clearing their
        // effective sets drops only this thread's privileges. If capget fails, the thread reads
        // without dropping any.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            data[0].effective = data[1].effective = 0;
            ::syscall(SYS_capset, &header, data);
        }
        CArchiveFile file;
        opened = file.OpenArchive(path.c_str(), CArchive::load);
        if (opened)
            file.Archive() >> value;
    });
    reader.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(value, 42);
}

// Two threads drawing through CShareClientDC are never inside at the same
// time, and the lock is free again after a failed construction.
TEST(ShareClientDC, DrawingsNeverOverlapAndFailureReleasesTheLock)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Canvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 64, 48), nullptr, 0));
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Each thread bumps `inside` only after its DC is constructed. A non-zero previous value means
    // the other thread also holds one, which counts as an overlap.
    auto draw = [&](COLORREF colour) {
        for (int i = 0; i < 200; ++i) {
            CShareClientDC dc(&wnd);
            if (inside.fetch_add(1) != 0)
                overlaps.fetch_add(1);
            dc.FillSolidRect(0, 0, 64, 48, colour);
            {
                // A second DC on the same thread while the first is alive. Since the test
                // finishes, the lock must let its holder take it again.
                CShareClientDC nested(&wnd);
                nested.SetPixel(1, 1, colour);
            }
            // Yielding while holding the DC widens the window in which an overlap would show.
            std::this_thread::yield();
            inside.fetch_sub(1);
        }
    };
    std::thread a(draw, RGB(255, 0, 0));
    std::thread b(draw, RGB(0, 0, 255));
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);

    CWnd gone;
    ASSERT_TRUE(gone.CreateEx(0, nullptr, "Gone", WS_OVERLAPPEDWINDOW, CRect(0, 0, 8, 8), nullptr, 0));
    // The handle is put back after DestroyWindow, so the CWnd names a dead window. The test
    // expects constructing the DC on it to throw CResourceException.
    const HWND stale = gone.m_hWnd;
    gone.DestroyWindow();
    gone.m_hWnd = stale;
    bool threw = false;
    try {
        CShareClientDC dc(&gone);
    } catch (CResourceException* e) {
        threw = true;
        e->Delete();
    }
    // Clears the dead handle, so the CWnd no longer refers to it when it goes out of scope.
    gone.m_hWnd = nullptr;
    EXPECT_TRUE(threw);
    std::atomic<bool> tookLock{false};
    // If the failed construction had kept the lock, this thread would block and join would never
    // return.
    std::thread other([&] {
        CShareClientDC dc(&wnd);
        tookLock = true;
    });
    other.join();
    EXPECT_TRUE(tookLock);
    wnd.DestroyWindow();
}

} // namespace
