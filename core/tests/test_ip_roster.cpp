// The image-processor base, the Ip plug-in loader and roster, and the
// built-in pseudo library: refusals with their exact texts, ownership,
// folder scans and the path list record.
#include "../framework/QnIpBuildInRegistry.h"
#include "QnBuildInImageProcessorDll.h"
#include "QnImageProcessor.h"
#include "QnImageProcessorRoster.h"
#include "QnPointProcessors.h"
#include "QnThreadArray.h"
#include "ip_test_support.h"
#include "support/core_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Asks the roster for the names of its loaded libraries and turns them into a std::vector so whole
// lists can be compared in one EXPECT_EQ.
std::vector<std::string> Loaded(CQnImageProcessorRoster& roster)
{
    CStringArray names;
    roster.GetLoadedDllName(names);
    return Strings(names);
}

// Names of the built-in library in the order it reports them; the tests compare whole vectors, so
// a change in order fails them just as a missing name would.
const std::vector<std::string> kBuildInNames = {
    "Identity",   "Negation",     "Threshold",         "AddNoises",       "Brightness",       "Histogram",
    "GrayScale",  "Convolution",  "VerticalMirror",    "VerticalFlip",    "HorizontalMirror", "HorizontalFlip",
    "Mean",       "Median",       "Min",               "Max",             "ForwardFFT",       "InverseFFT",
    "Rotate",     "Skeleton",     "HistogramEqualize", "Darken",          "RGBLevel",         "RGBThreshold",
    "RedFilter",  "GreenFilter",  "BlueFilter",        "GammaCorrection", "ColorStretch",     "DrawImage",
    "RCSum",      "Variance",     "GradientMagnitude"};

// Non-null when a module with this path is still loaded in the process; used to check that a
// refused or released plug-in did not stay loaded.
bool ModuleLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != NULL; }

// The fixture's boxes object records every message box raised during a test, so a test can check
// how many appeared and what each one said.
class IpRoster : public testing::Test {
protected:
    CQnMessageBoxScript boxes;
};

TEST_F(IpRoster, FreshRosterHoldsTheBuiltInLibraryWithItsNamesInOrder)
{
    CQnImageProcessorRoster roster;
    // A new roster already holds the built-in library, and it is the only entry.
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"});
    EXPECT_EQ(roster.GetLoadedDllCount(), 1);
    CString name("BuildInIpClass");
    CStringArray names;
    roster.GetIpNameByDllName(name, names);
    EXPECT_EQ(Strings(names), kBuildInNames);
    CString other("Nope");
    // An unknown library name leaves the output array untouched, so it still holds the list from
    // the previous call.
    roster.GetIpNameByDllName(other, names);
    EXPECT_EQ(Strings(names), kBuildInNames) << "left as it was";
    // With one library loaded, index 1 and index -1 are both outside the range and give null, as
    // does an unknown name.
    EXPECT_EQ(roster.GetIpDll(1), nullptr);
    EXPECT_EQ(roster.GetIpDll(-1), nullptr);
    EXPECT_EQ(roster.GetIpDll("Nope"), nullptr);

    // Both loads behave the same, whatever the path.
    CQnBuildInImageProcessorDll lib;
    // Load takes a non-const char pointer, hence the array; the built-in library accepts any path,
    // even one that does not exist.
    char any[] = "/no/such/file.so";
    EXPECT_TRUE(lib.Load(any));
    EXPECT_EQ(Strings(lib.GetAllIpName()), kBuildInNames);
    EXPECT_EQ(lib.GetDllName(), "BuildInIpClass");
}

TEST_F(IpRoster, BuiltInClassesAreMadeByTheirExactNameOnly)
{
    CQnImageProcessorRoster roster;
    struct Case {
        const char* name;
        bool made;
    } cases[] = {{"Negation", true}, {"Identity", true}, {"negation", false}, {"Negatio", false},
                 {"NegationX", false}, {"", false}, {"Nope", false}};
    // Matching is exact and case-sensitive: a different case, a prefix, an extra suffix and the
    // empty name all give null.
    for (const Case& c : cases) {
        CQnImageProcessor* p = roster.GetNewIpClass(c.name, "BuildInIpClass");
        EXPECT_EQ(p != nullptr, c.made) << c.name;
        if (p != nullptr) {
            EXPECT_EQ(p->Name(), c.name);
            // Every object the roster makes is recorded as owned by the library that made it, here
            // the built-in one at index 0.
            EXPECT_TRUE(roster.GetIpDll(0)->Owns(p));
        }
    }
    EXPECT_NE(dynamic_cast<CQnNegationProcessor*>(roster.GetNewIpClass("Negation", "BuildInIpClass")), nullptr);
    // The right class name with an unknown library name still gives null.
    EXPECT_EQ(roster.GetNewIpClass("Negation", "Nope"), nullptr);

    // A listed name whose class is not in the constructor table gives null.
    const QnIpBuildInFactory before = QnIpSetBuildInFactory("Negation", nullptr);
    // Clearing the constructor for Negation makes the lookup fail although the name is still
    // listed; the next line restores it so later tests can make Negation again.
    EXPECT_EQ(roster.GetNewIpClass("Negation", "BuildInIpClass"), nullptr);
    QnIpSetBuildInFactory("Negation", before);

    CaptureStderr();
    // A constructor for a name outside the built-in list is refused: the call returns null and
    // writes this line to stderr.
    EXPECT_EQ(QnIpSetBuildInFactory("Nope", &QnIpNewBuildIn<CQnIdentityProcessor>), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "QnIpSetBuildInFactory() Nope is not a BuildInIpClass name\n");
}

TEST_F(IpRoster, GivingBackDeletesOnlyWhatTheLibraryMade)
{
    CQnImageProcessorRoster roster;
    CQnImageProcessor* p = roster.GetNewIpClass("Identity", "BuildInIpClass");
    CQnIdentityProcessor stranger;
    CaptureStderr();
    // Neither refusal deletes anything: giving back an object the library did not make, or naming
    // the wrong library, together print only the first trace line, and p stays owned.
    roster.FreeIpClass(&stranger, "BuildInIpClass");
    roster.FreeIpClass(p, "Nope");
    EXPECT_EQ(GetCapturedStderr(), "inside X\n");
    EXPECT_TRUE(roster.GetIpDll(0)->Owns(p));
    CaptureStderr();
    roster.FreeIpClass(p, "BuildInIpClass");
    // A real give-back prints both trace lines and removes p from the library's ownership record.
    EXPECT_EQ(GetCapturedStderr(), "inside X\ninside Y\n");
    EXPECT_FALSE(roster.GetIpDll(0)->Owns(p));
    // What is not given back goes with the library (leak-checked builds).
    roster.GetNewIpClass("Negation", "BuildInIpClass");
}

TEST_F(IpRoster, GoodPlugInOffersItsClassesAndIsFreedWithTheRoster)
{
    const std::string path = IpTestPluginPath("QnIpTest");
    {
        CQnImageProcessorRoster roster;
        // With true, refusals are shown in message boxes; with false, as the duplicate test below
        // shows, the same text goes to stderr.
        ASSERT_TRUE(roster.LoadDll(path.c_str(), true));
        EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnIpTest"}));
        // The plug-in reports its class names in this order, and the class count matches the list.
        EXPECT_EQ(Strings(roster.GetIpDll("QnIpTest")->GetAllIpName()), (std::vector<std::string>{"Stamp", "FailInit"}));
        EXPECT_EQ(roster.GetIpDll("QnIpTest")->GetClassCount(), 2);
        CQnImageProcessor* p = roster.GetNewIpClass("Stamp", "QnIpTest");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Name(), "Stamp");
        EXPECT_EQ(roster.GetNewIpClass("Nope", "QnIpTest"), nullptr);
        EXPECT_TRUE(ModuleLoaded(path));
    }
    // The roster's destructor unloads the plug-in even though the Stamp object was never given
    // back.
    EXPECT_FALSE(ModuleLoaded(path));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(IpRoster, BrokenPlugInsAreRefusedWithTheirLineAndLeaveNothingLoaded)
{
    struct Case {
        const char* plugin;
        const char* line;
    } cases[] = {
        {"QnIpTestNoAllNames", "Can't find function GQnIpGetAllClassName in %s\n"},
        {"QnIpTestNoNewClass", "Can't find function GQnIpNewClass in %s\n"},
        {"QnIpTestNoDllName", "can't find function GQnIpGetDllName in %s\n"},
        {"QnIpTestNoClasses", "There is no IpClass in %s\n"},
    };
    // Each broken plug-in writes its own line, filled in with the path, and then the roster adds
    // its failure line; the texts must match exactly, including the lowercase "can't" in one case.
    for (const Case& c : cases) {
        const std::string path = IpTestPluginPath(c.plugin);
        CQnImageProcessorRoster roster;
        CaptureStderr();
        EXPECT_FALSE(roster.LoadDll(path.c_str(), true)) << c.plugin;
        CString expected;
        expected.Format(c.line, path.c_str());
        expected += "CQnImageProcessorRoster::LoadDll() --Fail to load " + CString(path.c_str()) + "\n";
        EXPECT_EQ(GetCapturedStderr(), (LPCTSTR)expected);
        // A refused plug-in must not stay loaded, and the roster keeps only the built-in library.
        EXPECT_FALSE(ModuleLoaded(path)) << c.plugin;
        EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"});
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(IpRoster, SamePlugInThroughACopyOrALinkIsRefusedAndTheFirstStaysUsable)
{
    const std::string path = IpTestPluginPath("QnIpTest");
    const fs::path dir = PrivateTempPath("ip-same");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path copy = dir / "copy.so";
    const fs::path link = dir / "link.so";
    // The copy and the link both lead to the same plug-in contents under other paths; the refusal
    // below names the library by the name it reports, not by its file path.
    fs::copy_file(path, copy);
    fs::create_symlink(path, link);

    CQnImageProcessorRoster roster;
    ASSERT_TRUE(roster.LoadDll(path.c_str(), true));
    CaptureStderr();
    // With false the refusal goes to stderr without a newline; with true, on the next line, it
    // raises one message box carrying the same text.
    EXPECT_FALSE(roster.LoadDll(copy.c_str(), false));
    EXPECT_EQ(GetCapturedStderr(), "QnIpTest is already loaded");
    EXPECT_FALSE(roster.LoadDll(link.c_str(), true));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "QnIpTest is already loaded");
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnIpTest"}));
    // The refused copy is not left loaded.
    EXPECT_FALSE(ModuleLoaded(copy.string()));

    // The refusals did not unload the first one's code.
    CQnImageProcessor* p = roster.GetNewIpClass("Stamp", "QnIpTest");
    ASSERT_NE(p, nullptr);
    CDib frame;
    frame.Create24Bits(1, 1);
    EXPECT_TRUE(p->Init());
    EXPECT_TRUE(p->ProcessImage(&frame));
    // The Stamp processor writes 7 into the first byte, which shows that the first plug-in's code
    // is still loaded after both refusals.
    EXPECT_EQ(frame.GetBits()[0], 7);
    fs::remove_all(dir);
}

TEST_F(IpRoster, UnloadingRefusesTheBuiltInLibraryAndUnknownNames)
{
    CQnImageProcessorRoster roster;
    ASSERT_TRUE(roster.LoadDll(IpTestPluginPath("QnIpTest").c_str(), true));
    // The built-in library and unknown names are refused, and each refusal raises its own message
    // box.
    EXPECT_FALSE(roster.UnloadDll("BuildInIpClass"));
    EXPECT_FALSE(roster.UnloadDll("Nope"));
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, "Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe");
    EXPECT_EQ(boxes.Records()[1].text, "Cannot find Nope to unload");
    // A Stamp object that was never given back does not stop the plug-in from being unloaded.
    roster.GetNewIpClass("Stamp", "QnIpTest");
    EXPECT_TRUE(roster.UnloadDll("QnIpTest"));
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"});
    EXPECT_FALSE(ModuleLoaded(IpTestPluginPath("QnIpTest")));
}

TEST_F(IpRoster, ScanTriesTheSharedObjectsOfTheFolderOnlyAndCountsThem)
{
    const fs::path dir = PrivateTempPath("ip-scan");
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // a.so is good, b.so and c.so are broken, readme.txt has the wrong extension and sub/d.so lies
    // in a subfolder; so only three files are tried and only a.so loads.
    fs::copy_file(IpTestPluginPath("QnIpTest"), dir / "a.so");
    fs::copy_file(IpTestPluginPath("QnIpTestNoClasses"), dir / "b.so");
    fs::copy_file(IpTestPluginPath("QnIpTestNoDllName"), dir / "c.so");
    fs::copy_file(IpTestPluginPath("QnIpTest"), dir / "readme.txt");
    fs::copy_file(IpTestPluginPath("QnIpTest"), dir / "sub" / "d.so");

    // The working directory is saved before the scan and restored after it, so later relative
    // paths do not depend on where the scan left the process.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    CQnImageProcessorRoster roster;
    CaptureStderr();
    EXPECT_EQ(roster.ScanDll(dir.c_str()), 3);
    const std::string err = GetCapturedStderr();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnIpTest"}));
    const std::string folder = dir.string() + "/";
    // rfind with position 0 checks that the captured text starts with this header.
    EXPECT_EQ(err.rfind("looking in " + folder + " for ImageProcessor\n\nThere may be error, it's just testing.\n", 0), 0u)
        << err;
    EXPECT_NE(err.find("test --> " + folder + "a.so"), std::string::npos);
    EXPECT_NE(err.find("found ImageProcessor at a.so\n"), std::string::npos);
    // Nothing from the subfolder is mentioned, and the broken b.so is never reported as found.
    EXPECT_EQ(err.find("sub"), std::string::npos);
    EXPECT_EQ(err.find("found ImageProcessor at b.so"), std::string::npos);
    // "\nEnd Testing\n" is exactly 13 characters, so the log must end with it.
    EXPECT_EQ(err.substr(err.size() - 13), "\nEnd Testing\n");
    fs::remove_all(dir);
}

TEST_F(IpRoster, PathListRecordAndTheBuiltInEntry)
{
    const std::string plugin = IpTestPluginPath("QnIpTest");
    CQnImageProcessorRoster roster;
    // Loading the built-in library by its name succeeds but adds nothing while it is already
    // present.
    ASSERT_TRUE(roster.LoadDll("BuildInIpClass", true));
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"}) << "nothing added";
    ASSERT_TRUE(roster.LoadDll(plugin.c_str(), true));

    // The saved record is a count followed by one string per library: the built-in library is
    // stored by its name, the plug-in by its path.
    Bytes expected;
    PutCount(expected, 2);
    PutString(expected, "BuildInIpClass");
    PutString(expected, plugin.c_str());
    EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { roster.SaveConfig(ar); }), expected);

    // A list without the built-in entry leaves no built-in library.
    Bytes list;
    PutCount(list, 1);
    PutString(list, plugin.c_str());
    // Loading a list replaces the whole set, so a list without the built-in entry leaves only the
    // listed plug-in.
    LoadBytes(list, [&](CArchive& ar) { EXPECT_TRUE(roster.LoadConfig(ar)); });
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"QnIpTest"});
    EXPECT_EQ(roster.GetNewIpClass("Negation", "BuildInIpClass"), nullptr);
    ASSERT_TRUE(roster.LoadDll("BuildInIpClass", true));
    // Loading the built-in library by name adds it back at the end of the list.
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"QnIpTest", "BuildInIpClass"}));

    // A damaged list throws and changes nothing.
    Bytes damaged;
    // The count promises three entries but only one follows, so reading runs past the end and
    // CArchiveException is thrown; MFC throws these by pointer, so the handler calls Delete on it.
    PutCount(damaged, 3);
    PutString(damaged, "BuildInIpClass");
    bool thrown = false;
    try {
        LoadBytes(damaged, [&](CArchive& ar) { roster.LoadConfig(ar); });
    } catch (CArchiveException* e) {
        e->Delete();
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    // After the throw the roster still holds the same two libraries in the same order.
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"QnIpTest", "BuildInIpClass"}));
}

// A processor whose loop can be held running while the test calls setters.
class CHeldProcessor : public CQnImageProcessor {
public:
    // Name() returns a reference, so the constructor can assign to it.
    CHeldProcessor() { Name() = "Held"; }
    bool Init() override { return true; }
    // Sets entered, then spins until the test sets release; both flags are atomic because the
    // worker thread and the test read and write them.
    bool ProcessImage(CDib*) override
    {
        entered = true;
        while (!release)
            std::this_thread::yield();
        return true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
};

TEST_F(IpRoster, QueuesAndImageAreSetOnlyWhileNotRunning)
{
    CHeldProcessor p;
    CQnImageQueue in, out;
    EXPECT_EQ(p.Name(), "Held");
    CaptureStdout();
    // Each call prints a line, with the "to NULL" form when either queue is null; IsPipelined is
    // true only while both queues are set.
    p.SetIoQueue(&in, &out);
    EXPECT_TRUE(p.IsPipelined());
    p.SetIoQueue(&in, nullptr);
    EXPECT_FALSE(p.IsPipelined());
    p.SetIoQueue(&in, &out);
    p.SetIoQueue(nullptr, &out);
    EXPECT_EQ(GetCapturedStdout(), "set IO queue for Held\nset IO queue to NULL for Held\n"
                                   "set IO queue for Held\nset IO queue to NULL for Held\n");
    EXPECT_FALSE(p.IsPipelined());

    CDib frame;
    frame.Create24Bits(1, 1);
    p.SetImage(&frame);
    CQnThreadArray array;
    array.Add(&p);
    // Run starts the worker, and PumpUntil waits until ProcessImage has been entered, so the two
    // setters below are sure to hit a running processor.
    ASSERT_TRUE(array.Run());
    ASSERT_TRUE(PumpUntil([&] { return p.entered.load(); }));
    p.SetImage(nullptr);
    // Both setters are refused with a message box each and change nothing, so the processor stays
    // unpipelined.
    p.SetIoQueue(&in, &out);
    EXPECT_FALSE(p.IsPipelined());
    // Releasing the loop lets ProcessImage return before Stop.
    p.release = true;
    array.Stop();
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, "CQnImageProcessor is Running\nCan't Set new CDib");
    EXPECT_EQ(boxes.Records()[1].text, "CQnImageProcessor is Running\nCan't Set I/O queue");
}

TEST_F(IpRoster, PipelinedProcessorPassesEveryFrameOnAndCountsThem)
{
    CQnNegationProcessor p;
    CQnImageQueue in, out;
    in.SetMaxSize(-1);
    out.SetMaxSize(-1);
    CaptureStdout();
    p.SetIoQueue(&in, &out);
    // Throws away the queue-setting line so that it does not mix with later output.
    GetCapturedStdout();
    constexpr int kFrames = 20;
    CQnThreadArray array;
    array.Add(&p);
    CaptureStderr();
    ASSERT_TRUE(array.Run());
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(in.Add(NewFrame(i)));
    std::vector<int> got;
    ASSERT_TRUE(PumpUntil([&] {
        // Frames taken from the output queue belong to the test, which deletes each one after
        // checking it.
        while (CDib* f = out.Remove()) {
            got.push_back(FrameSequence(f));
            // After negation, pixel 0 must read 0xFFFFFF.
            EXPECT_EQ(CDibImage(f).GetPixel(0), 0xFFFFFFu);
            delete f;
        }
        return got.size() == kFrames;
    }));
    EXPECT_EQ(p.FrameCount(), kFrames);
    array.Stop();
    // The stop line reports 20 processed frames and 0 dropped, which matches FrameCount.
    EXPECT_EQ(GetCapturedStderr(), "ImageProcessor Negation started\nImageProcessor Negation stopped, process 20, drop 0 frames\n");
    std::vector<int> want(kFrames);
    for (int i = 0; i < kFrames; ++i)
        want[i] = i;
    // Frames come out in the order they went in.
    EXPECT_EQ(got, want);
    // ResetFrameCount sets the count back to zero.
    p.ResetFrameCount();
    EXPECT_EQ(p.FrameCount(), 0);
}

} // namespace
