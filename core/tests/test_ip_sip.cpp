// SIp libraries: the record, the library loader, and the manager's table,
// list file and archive forms.
#include "QnIpDll.h"
#include "QnIpDllManager.h"
#include "QnReceivedLibraries.h"
#include "SIpFunction.h"
#include "qnmfcgui/appexit.h"
#include "ip_test_support.h"
#include "support/core_test_support.h"
#include "qntest/savecases.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Run and init functions for records built in these tests; the layout and copy checks compare
// their pointers, not their results.
int RunA(CDibImage*, CStdioEdit*) { return 5; }
int InitA() { return 1; }

// Full path of a test plugin library by name, used both to load it and to compare against the
// paths the manager stores.
std::string Lib(const char* name) { return IpTestPluginPath(name); }

// The fixture holds a message-box script for each test, so boxes raised by a manager are recorded
// and can be read back, as the duplicate test does.
class SIp : public testing::Test {
protected:
    CQnMessageBoxScript boxes;
};

TEST_F(SIp, RecordLayoutIsFixedBytes)
{
    // The record's own bytes are read. The first 360 must be zero apart from the two expected byte
    // runs at offsets 0 and 255. The run pointer sits at offset 360 and the init pointer at 368.
    SIpFunction f;
    char name[] = "Rotate";
    char group[] = "Geometry";
    f.Set(name, group, &RunA, &InitA);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&f);
    std::vector<unsigned char> head(bytes, bytes + 360);
    std::vector<unsigned char> expected(360, 0);
    const unsigned char geometry[] = {0x47, 0x65, 0x6F, 0x6D, 0x65, 0x74, 0x72, 0x79};
    const unsigned char rotate[] = {0x52, 0x6F, 0x74, 0x61, 0x74, 0x65};
    std::copy(std::begin(geometry), std::end(geometry), expected.begin());
    std::copy(std::begin(rotate), std::end(rotate), expected.begin() + 255);
    EXPECT_EQ(head, expected);
    SIpRunFunction run;
    SIpInitFunction init;
    // memcpy reads each pointer out of the raw bytes without assuming its alignment inside the
    // record.
    std::memcpy(&run, bytes + 360, sizeof run);
    std::memcpy(&init, bytes + 368, sizeof init);
    EXPECT_EQ(run, &RunA);
    EXPECT_EQ(init, &InitA);
    // A record given a group counts as coming from a library.
    EXPECT_TRUE(f.IsDll());

    // Assignment must reproduce every byte, including the zeros after each name, since memcmp
    // covers the whole record.
    SIpFunction copy;
    copy = f;
    EXPECT_EQ(std::memcmp(&copy, &f, sizeof f), 0);
    // Setting again without a group turns IsDll false and keeps the name.
    f.Set(name, &RunA, nullptr);
    EXPECT_FALSE(f.IsDll());
    EXPECT_STREQ(f.m_szFunctionName, "Rotate");

    // Over-long names are cut and always end inside their fields.
    const std::string longName(150, 'n');
    const std::string longGroup(300, 'g');
    // Worked example: a 150-character name keeps 99 characters, and a 300-character group keeps
    // 254.
    f.Set(longName.c_str(), longGroup.c_str(), &RunA, nullptr);
    EXPECT_EQ(std::string(f.m_szFunctionName), std::string(99, 'n'));
    EXPECT_EQ(std::string(f.m_szDllName), std::string(254, 'g'));
}

TEST_F(SIp, LibrariesLoadOrAreRefusedAndUnloaded)
{
    struct Case {
        const char* lib;
        bool loads;
        const char* copyright;
    } cases[] = {
        {"QnSIpTest", true, "(c) test"},
        {"QnSIpTestNoCopyright", true, "No Copyright info provided"},
        {"QnSIpTestMinusOne", false, ""},
        {"QnSIpTestZero", false, ""},
        {"QnSIpTestNoInfo", false, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Lib(c.lib);
        CQnIpDll dll;
        std::string writable = path;
        // Load takes a writable char*, hence the copy of the path.
        EXPECT_EQ(dll.Load(writable.data()), c.loads) << c.lib;
        EXPECT_EQ(dll.IsValid() != FALSE, c.loads) << c.lib;
        // While dll is still alive, the module handle for the path must exist exactly when Load
        // succeeded, so a refused library is not left mapped.
        EXPECT_EQ(GetModuleHandleA(path.c_str()) != NULL, c.loads) << c.lib;
        if (c.loads) {
            EXPECT_EQ(*dll.GetDllCopyright(), c.copyright);
            // Every accepted variant exposes three functions, and index 1 of its record array is
            // the one named Twice.
            EXPECT_EQ(dll.GetNumberOfFunctions(), 3);
            EXPECT_EQ(*dll.GetDllFileName(), path.c_str());
            EXPECT_STREQ(dll.GetSIpFunction()[1].m_szFunctionName, "Twice");
        }
    }
    // A path that does not exist makes Load return false.
    CQnIpDll missing;
    char nowhere[] = "/no/such/library.so";
    EXPECT_FALSE(missing.Load(nowhere));
}

TEST_F(SIp, ManagerRunsFunctionsByNameAndIndex)
{
    CQnIpDllManager manager;
    std::string path = Lib("QnSIpTest");
    // LoadDll reports success on stderr with the library's group name, captured here to compare
    // exactly.
    CaptureStderr();
    ASSERT_TRUE(manager.LoadDll(path.data()));
    EXPECT_EQ(GetCapturedStderr(), "Loaded TestGroup\n");
    EXPECT_EQ(manager.NumberOfIpFunction(), 3u);
    char stamp[] = "Stamp", third[] = "Third", nope[] = "Nope";
    // Functions run by name or by zero-based index in load order: Stamp 0, Twice 1, Third 2. An
    // index past the three, a negative index and an unknown name each give -1.
    EXPECT_EQ(manager.RunIpFunction(stamp, nullptr, nullptr), 11);
    EXPECT_EQ(manager.RunIpFunction(2, nullptr, nullptr), 33);
    EXPECT_EQ(manager.RunIpFunction(3, nullptr, nullptr), -1);
    EXPECT_EQ(manager.RunIpFunction(-1, nullptr, nullptr), -1);
    EXPECT_EQ(manager.RunIpFunction(nope, nullptr, nullptr), -1);
    EXPECT_EQ(manager.GetIpFunctionIdx(third), 2);
    EXPECT_EQ(manager.GetIpFunction(3u), nullptr);
    EXPECT_EQ(manager.GetIpFunction(nope), nullptr);
    // An init call returns 1 both for Stamp and for Twice, which has no init function. An
    // out-of-range index or an unknown name gives -1.
    EXPECT_EQ(manager.RunIpInitFunction(stamp), 1);
    EXPECT_EQ(manager.RunIpInitFunction(1), 1) << "no init function: still 1";
    EXPECT_EQ(manager.RunIpInitFunction(3), -1);
    EXPECT_EQ(manager.RunIpInitFunction(nope), -1);
    // The library counts its own init calls. A count of 1 shows that only Stamp's init actually
    // ran. dlsym is given the handle GetModuleHandleA returns for the path.
    auto inits = reinterpret_cast<int (*)()>(dlsym(GetModuleHandleA(path.c_str()), "TestSIpInitCount"));
    ASSERT_NE(inits, nullptr);
    EXPECT_EQ(inits(), 1);

    CString group("TestGroup");
    CStringArray names;
    // GetFunctionNameByDll fills names with one group's functions in table order. Reusing the
    // array for GetLoadedDllName shows that the call replaces its contents rather than appending.
    manager.GetFunctionNameByDll(group, names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"Stamp", "Twice", "Third"}));
    manager.GetLoadedDllName(names);
    EXPECT_EQ(Strings(names), std::vector<std::string>{"TestGroup"});

    CaptureStderr();
    // UnloadDll only prints a notice, and the table keeps its three functions. Destroy then
    // empties the table and unmaps the library.
    manager.UnloadDll(stamp);
    EXPECT_EQ(GetCapturedStderr(), "CQnIpDllManager::UnloadDll() is a dummy\n");
    EXPECT_EQ(manager.NumberOfIpFunction(), 3u);
    manager.Destroy();
    EXPECT_EQ(manager.NumberOfIpFunction(), 0u);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

TEST_F(SIp, NullRunFunctionsAndUnendedNamesAreHarmless)
{
    CQnIpDllManager manager;
    std::string nullRun = Lib("QnSIpTestNullRun");
    std::string longNames = Lib("QnSIpTestLongNames");
    CaptureStderr();
    // Both libraries load into one manager with three functions each, so the second library's last
    // function sits at index 5.
    ASSERT_TRUE(manager.LoadDll(nullRun.data()));
    ASSERT_TRUE(manager.LoadDll(longNames.data()));
    // Index 1 is the first library's Twice, whose record has a null run pointer. The call returns
    // -1 and names the function on stderr instead of calling through null.
    EXPECT_EQ(manager.RunIpFunction(1, nullptr, nullptr), -1);
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("CQnIpDllManager::RunIpFunction() Twice has no run function\n"), std::string::npos) << err;
    // The second library's names read back cut to 99 and 254 characters, the same limits Set
    // applies.
    EXPECT_EQ(std::string(manager.GetIpFunction(5u)->m_szFunctionName), std::string(99, 'F'));
    EXPECT_EQ(std::string(manager.GetIpFunction(5u)->m_szDllName), std::string(254, 'D'));

    // A 119-character name is refused with a message, and the table stays at six entries.
    char tooLong[120];
    std::memset(tooLong, 'x', sizeof tooLong - 1);
    tooLong[sizeof tooLong - 1] = 0;
    CaptureStderr();
    EXPECT_FALSE(manager.AddIpFunction(tooLong, &RunA, nullptr));
    EXPECT_EQ(GetCapturedStderr(), "CQnIpDllManager::AddIpFunction() name too long\n");
    EXPECT_EQ(manager.NumberOfIpFunction(), 6u);
}

TEST_F(SIp, FullTableTakesWhatFitsAndStillLoadsTheLibrary)
{
    CQnIpDllManager manager;
    char name[] = "Filler";
    // 199 fillers leave room for exactly one more record in a table that holds 200.
    for (int i = 0; i < 199; ++i)
        ASSERT_TRUE(manager.AddIpFunction(name, &RunA, nullptr));
    std::string path = Lib("QnSIpTest");
    CaptureStderr();
    // LoadDll adds only Stamp and prints the full-table message, which has no newline, before the
    // usual load notice. It still returns true and keeps the library in its array.
    EXPECT_TRUE(manager.LoadDll(path.data()));
    EXPECT_EQ(GetCapturedStderr(), "Too many IP function AddedLoaded TestGroup\n");
    EXPECT_EQ(manager.NumberOfIpFunction(), 200u);
    EXPECT_STREQ(manager.GetIpFunction(199u)->m_szFunctionName, "Stamp");
    EXPECT_EQ(manager.GetIpDLLArray().GetSize(), 1);
    CaptureStderr();
    // Once the table is full, every add fails with that message. The exception is an add of zero
    // records, which succeeds because it needs no room.
    EXPECT_FALSE(manager.AddIpFunction(name, &RunA, nullptr));
    SIpFunction extra;
    EXPECT_FALSE(manager.AddIpFunction(&extra, 1));
    EXPECT_TRUE(manager.AddIpFunction(&extra, 0));
    EXPECT_EQ(GetCapturedStderr(), "Too many IP function AddedToo many IP function Added");
}

TEST_F(SIp, DuplicatesAreRefusedByLoadDllButNotByAList)
{
    const fs::path dir = PrivateTempPath("sip dup");
    // Clearing first keeps a directory left from an earlier run from affecting this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A byte-for-byte copy under another name carries the same group, TestGroup, which is what the
    // refusal below names.
    const fs::path copy = dir / "copy of test.so";
    fs::copy_file(Lib("QnSIpTest"), copy);
    std::string path = Lib("QnSIpTest");
    std::string copyPath = copy.string();

    CQnIpDllManager manager;
    ASSERT_TRUE(manager.LoadDll(path.data()));
    CaptureStderr();
    // The second load is refused with a stderr message naming the group and with exactly one
    // message box.
    EXPECT_FALSE(manager.LoadDll(copyPath.data()));
    EXPECT_EQ(GetCapturedStderr(), "Dll TestGroup is already installed");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "The dll is already installed");

    const fs::path list = dir / "list.txt";
    // The list is a count line followed by one path per line, and the second path has spaces
    // around it. Load trims them, and both copies load, giving 2 libraries and 6 functions,
    // because loading from a list does not refuse the duplicate.
    std::ofstream(list) << "2\n" << path << "\n  " << copyPath << "  \n";
    CQnIpDllManager fromList;
    std::string listPath = list.string();
    CaptureStderr();
    EXPECT_TRUE(fromList.Load(listPath.data()));
    GetCapturedStderr();
    EXPECT_EQ(fromList.GetIpDLLArray().GetSize(), 2);
    EXPECT_EQ(fromList.NumberOfIpFunction(), 6u);
    fs::remove_all(dir);
}

TEST_F(SIp, ListFileRoundTripsPathsWithSpacesAndSkipsWhatFails)
{
    const fs::path dir = PrivateTempPath("sip list");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path spaced = dir / "a library with spaces.so";
    fs::copy_file(Lib("QnSIpTestOther"), spaced);
    std::string first = Lib("QnSIpTest");
    std::string second = spaced.string();

    CQnIpDllManager empty;
    std::string listPath = (dir / "none.txt").string();
    // With nothing loaded, Save to a path returns true and creates no file, while Save to an open
    // stream still writes the count line.
    EXPECT_TRUE(empty.Save(listPath.data()));
    EXPECT_FALSE(fs::exists(listPath)) << "nothing loaded: no file";
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream gives a FILE* over a growing buffer. fclose flushes it and sets buffer and
    // size, and the buffer is then released with free.
    FILE* memory = open_memstream(&buffer, &size);
    EXPECT_TRUE(empty.Save(memory));
    fclose(memory);
    EXPECT_EQ(std::string(buffer, size), "0\n");
    free(buffer);

    CQnIpDllManager manager;
    ASSERT_TRUE(manager.LoadDll(first.data()));
    ASSERT_TRUE(manager.LoadDll(second.data()));
    listPath = (dir / "list.txt").string();
    EXPECT_TRUE(manager.Save(listPath.data()));
    std::stringstream text;
    text << std::ifstream(listPath).rdbuf();
    // The saved text is the count, then each library's path in load order, each on its own line.
    EXPECT_EQ(text.str(), "2\n" + first + "\n" + second + "\n");

    CQnIpDllManager loaded;
    CaptureStderr();
    EXPECT_TRUE(loaded.Load(listPath.data()));
    GetCapturedStderr();
    CStringArray names;
    loaded.GetLoadedDllName(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"TestGroup", "OtherGroup"}));

    // A missing path, an empty line, a path too long for the system, and a
    // count beyond the lines present.
    const std::string tooLong(PATH_MAX + 10, 'p');
    // The count says 5, but only four lines follow: a missing file, an empty line, an overlong
    // path and a good one. Load reports the two failing paths, passes over the empty line and the
    // shortfall, and still returns true with only OtherGroup loaded.
    std::ofstream(listPath) << "5\n/no/such.so\n\n" << tooLong << "\n" << second << "\n";
    CQnIpDllManager partial;
    CaptureStderr();
    EXPECT_TRUE(partial.Load(listPath.data()));
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Fail Loading /no/such.so\n"), std::string::npos);
    EXPECT_NE(err.find("Fail Loading " + tooLong + "\n"), std::string::npos);
    partial.GetLoadedDllName(names);
    EXPECT_EQ(Strings(names), std::vector<std::string>{"OtherGroup"});

    std::string missingList = (dir / "absent.txt").string();
    // A list file that does not exist loads nothing and still returns true.
    EXPECT_TRUE(partial.Load(missingList.data()));
    fs::remove_all(dir);
}

// The list saved over the user's own: its mode and links stay, and a list
// that cannot be written whole leaves the old one.
TEST_F(SIp, ListFileSaveKeepsTheUsersFileAsItWasOrWhole)
{
    const fs::path dir = PrivateTempPath("sip list save");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string lib = Lib("QnSIpTest");
    CQnIpDllManager manager;
    ASSERT_TRUE(manager.LoadDll(lib.data()));
    // The helper saves over a user's file in dir. The first lambda performs one save, copying the
    // path because Save takes char*. The second checks the written text: count 1, then the library
    // path.
    qntest::ExpectSavesKeepTheUsersFile(
        dir.string(), "list.txt", 8,
        [&](const std::string& path) {
            std::string writable = path;
            return manager.Save(writable.data());
        },
        [&](const std::string& path) { EXPECT_EQ(qntest::FileText(path), "1\n" + lib + "\n"); });
    fs::remove_all(dir);
}

TEST_F(SIp, ArchiveFormIsCountAndPaths)
{
    CQnIpDllManager manager;
    std::string path = Lib("QnSIpTest");
    ASSERT_TRUE(manager.LoadDll(path.data()));
    Bytes expected;
    // The archive form is the count as an int, then each path as a string, built with the same
    // helpers the archive bytes are compared against.
    PutInt(expected, 1);
    PutString(expected, path.c_str());
    const Bytes bytes = ArchiveBytes([&](CArchive& ar) { manager.Save(ar); });
    EXPECT_EQ(bytes, expected);
    CQnIpDllManager loaded;
    CaptureStderr();
    // Loading the archive into a fresh manager maps the library again and yields its three
    // functions.
    LoadBytes(bytes, [&](CArchive& ar) { EXPECT_TRUE(loaded.Load(ar)); });
    GetCapturedStderr();
    EXPECT_EQ(loaded.NumberOfIpFunction(), 3u);

    Bytes damaged;
    // A count of a million with no paths after it makes Load read past the end. The
    // CArchiveException pointer is caught and released with Delete, as MFC exceptions require.
    PutInt(damaged, 1000000);
    bool thrown = false;
    try {
        LoadBytes(damaged, [&](CArchive& ar) { loaded.Load(ar); });
    } catch (CArchiveException* e) {
        e->Delete();
        thrown = true;
    }
    EXPECT_TRUE(thrown);
}

// Read from a file from elsewhere (under its received-library rule), the
// archive loads a library of a file name already loaded, from where it is,
// and never one the rule does not admit, which is noted as missing.
TEST_F(SIp, ArchiveFromElsewhereLoadsOnlyWhatTheRuleAdmits)
{
    const fs::path dir = PrivateTempPath("sip received");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string stranger = (dir / "QnSIpStranger.so").string();
    fs::copy_file(Lib("QnSIpTestOther"), stranger);
    std::string own = Lib("QnSIpTest");
    CQnIpDllManager manager;
    ASSERT_TRUE(manager.LoadDll(own.data()));
    Bytes bytes;
    PutInt(bytes, 2);
    // The first path has the loaded library's file name in a directory that does not exist. The
    // second is a real copy of another library outside the rule.
    PutString(bytes, ("/elsewhere/" + fs::path(own).filename().string()).c_str());
    PutString(bytes, stranger.c_str());

    CQnReceivedLibraries received;
    CQnIpDllManager loaded;
    {
        // The scope makes received the rule for loads inside this block only, and it ends before
        // the results are read.
        CQnReceivedLibraries::CScope scope(&received);
        CaptureStderr();
        LoadBytes(bytes, [&](CArchive& ar) { EXPECT_TRUE(loaded.Load(ar)); });
        GetCapturedStderr();
    }
    CStringArray names;
    loaded.GetLoadedDllName(names);
    EXPECT_EQ(Strings(names), std::vector<std::string>{"TestGroup"});
    EXPECT_EQ(Strings(received.Missing()), std::vector<std::string>{stranger});
    // RTLD_NOLOAD returns a handle only if the library is already mapped. This checks that the
    // stranger was never loaded without loading it now, and a handle found is closed to release
    // the reference it took.
    void* handle = dlopen(stranger.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr) << "the received library was loaded";
    if (handle != nullptr)
        dlclose(handle);
    fs::remove_all(dir);
}

TEST_F(SIp, BuiltInFunctionsComeUnderBuildIn)
{
    CQnIpDllManager manager;
    // The built-in functions go under the group BuildIn in the order listed below, so Threshold is
    // at index 1.
    manager.AddBuildinIpFunction();
    char threshold[] = "Threshold";
    EXPECT_EQ(manager.GetIpFunctionIdx(threshold), 1);
    CString buildIn("BuildIn");
    CStringArray names;
    manager.GetFunctionNameByDll(buildIn, names);
    EXPECT_EQ(Strings(names),
              (std::vector<std::string>{"ToGrayScale", "Threshold", "Noise", "Negation", "AdjustBrightness",
                                        "Convolution", "VerticalFlip", "HorizontalFlip", "VerticalMirror",
                                        "HorizontalMirror", "Identity", "Histogram", "RgbThreshold"}));
    CDib frame;
    frame.Create24Bits(2, 2);
    CDibImage image(&frame);
    image.SetPixel(0, 0x112233);
    char identity[] = "Identity";
    EXPECT_EQ(manager.RunIpFunction(identity, &image, nullptr), 1);
    EXPECT_EQ(image.GetPixel(0), 0x112233u);
    char negation[] = "Negation";
    // Negation takes each channel from 255: 0x11 becomes 0xEE, 0x22 becomes 0xDD and 0x33 becomes
    // 0xCC.
    EXPECT_EQ(manager.RunIpFunction(negation, &image, nullptr), 1);
    EXPECT_EQ(image.GetPixel(0), 0xEEDDCCu);
    manager.Destroy();
    EXPECT_EQ(manager.NumberOfIpFunction(), 0u);
}

} // namespace

namespace {

// Fills every pixel of a new 24-bit frame with one value, runs the named built-in, expects 1, and
// returns the pixel at (width / 2, height / 2). On a 5x5 frame that is (2, 2), away from the
// edges.
DWORD RunOn(CQnIpDllManager& manager, const char* function, DWORD pixel, int width = 1, int height = 1)
{
    CDib frame;
    frame.Create24Bits(width, height);
    CDibImage image(&frame);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.SetPixel(i, pixel);
    // The name is copied because RunIpFunction takes a writable char*.
    std::string name(function);
    EXPECT_EQ(manager.RunIpFunction(name.data(), &image, nullptr), 1) << function;
    return image.GetPixel(width / 2, height / 2);
}

TEST(SIpBuildIn, FunctionsFollowTheirRules)
{
    CQnMessageBoxScript boxes;
    CQnIpDllManager manager;
    manager.AddBuildinIpFunction();
    // The checks below expect the state each of these inits leaves, and every init must return 1.
    for (const char* init : {"Threshold", "AdjustBrightness", "RgbThreshold", "Noise"}) {
        std::string name(init);
        EXPECT_EQ(manager.RunIpInitFunction(name.data()), 1) << init;
    }
    // From the low byte up, the channels are 50, 150 and 100. Threshold sends 50 to 0 and the
    // other two to 255, while RgbThreshold leaves only the low byte, at 255.
    const DWORD sample = 50 + 150 * 256 + 100 * 65536;
    EXPECT_EQ(RunOn(manager, "Threshold", sample), 0u + 255 * 256 + 255 * 65536);
    EXPECT_EQ(RunOn(manager, "RgbThreshold", sample), 255u);
    // Worked example: bytes 250, 100, 0 come out as 255, 110, 10, while a pixel of 0x0000FF comes
    // back unchanged.
    EXPECT_EQ(RunOn(manager, "AdjustBrightness", 250 + 100 * 256), 255u + 110 * 256 + 10 * 65536);
    EXPECT_EQ(RunOn(manager, "AdjustBrightness", 0x0000FF), 0x0000FFu);
    EXPECT_EQ(RunOn(manager, "Identity", 0x123456), 0x123456u);
    // Converting an already grey result again must give the same value.
    const DWORD grey = RunOn(manager, "ToGrayScale", sample);
    EXPECT_EQ(RunOn(manager, "ToGrayScale", grey), grey);
}

TEST(SIpBuildIn, ConvolutionRunsOnTwoThreadsAtOnce)
{
    CQnIpDllManager manager;
    manager.AddBuildinIpFunction();
    // Before any Apply: mask all 1, no division, strength 5.
    EXPECT_EQ(RunOn(manager, "Convolution", 20 * 0x010101, 5, 5), 100u * 0x010101);
    // Each worker runs Convolution twenty times through the one shared manager. Every result must
    // equal the single-threaded one, so runs at the same time must not disturb each other's state.
    auto work = [&](int size, DWORD expected) {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(RunOn(manager, "Convolution", 20 * 0x010101, size, size), expected);
    };
    // The two threads use different frame sizes, so each works on its own shape at the same time.
    std::thread a(work, 9, 100u * 0x010101);
    std::thread b(work, 17, 100u * 0x010101);
    a.join();
    b.join();
}

// The module's dialogs are shared and outlive any owner: their windows go
// with the application-exit hook, and a later init shows them again.
TEST(SIpBuildIn, ModuleWindowsGoAtApplicationExit)
{
    CQnIpDllManager manager;
    manager.AddBuildinIpFunction();
    std::string threshold("Threshold"), rgb("RgbThreshold");
    // Each init opens that function's window, found below by its title.
    ASSERT_EQ(manager.RunIpInitFunction(threshold.data()), 1);
    ASSERT_EQ(manager.RunIpInitFunction(rgb.data()), 1);
    EXPECT_NE(FindWindow(nullptr, "Threshold::100"), nullptr);
    EXPECT_NE(FindWindow(nullptr, "Blue::100"), nullptr);
    // The exit hook destroys both windows. The Threshold setting chosen at init survives and still
    // decides the result.
    QnRunApplicationExitHooks();
    EXPECT_EQ(FindWindow(nullptr, "Threshold::100"), nullptr);
    EXPECT_EQ(FindWindow(nullptr, "Blue::100"), nullptr);
    EXPECT_EQ(RunOn(manager, "Threshold", 0x633296), 0x0000FFu) << "the setting outlives the window";

    // A second init opens the window again and registers the hook again, so the next hook run
    // closes it too.
    ASSERT_EQ(manager.RunIpInitFunction(threshold.data()), 1);
    EXPECT_NE(FindWindow(nullptr, "Threshold::100"), nullptr);
    QnRunApplicationExitHooks();
    EXPECT_EQ(FindWindow(nullptr, "Threshold::100"), nullptr) << "the hook is added again";
}

} // namespace
