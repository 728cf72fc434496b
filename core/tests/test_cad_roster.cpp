// The CAD plug-in loader and roster: the built-in pseudo-plug-in first,
// refusals with their exact texts, folder scans, and the path list record.
#include "../cad/QnCadBuildInRegistry.h"
#include "QnCadProcessor.h"
#include "QnCadProcessorBuildInDll.h"
#include "QnCadProcessorRoster.h"
#include "support/cad_test_support.h"
#include "support/core_test_support.h"
#include "support/progress_monitor_view.h"
#include "support/step_window.h"

#include "QnImageProcessorRoster.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns the roster's loaded plug-in names in roster order; the tests compare whole vectors, so
// the built-in entry must stay first.
std::vector<std::string> Loaded(CQnCadProcessorRoster& roster)
{
    CStringArray names;
    roster.GetLoadedDllName(names);
    return Strings(names);
}

// Order matters: the whole vector is compared with what GetIpNameByDllName fills in for the
// built-in entry, twelve keys in this order.
const std::vector<std::string> kBuildInKeys = {
    "DisplayThrough", "DisplayOver",    "DisplayTrash", "HistogramDisplay", "FrameDuplicator", "FrameDelay",
    "NoiseGenerator", "FrameGenerator", "FrameCounter", "VNPipeline",       "Trash",           "FrameCombiner"};

class CadRoster : public testing::Test {
protected:
    // Records every message box a test raises, so tests can check the count and the exact texts.
    CQnMessageBoxScript boxes;
};

TEST_F(CadRoster, FreshRosterHoldsOnlyTheBuiltInOneWithItsTwelveKeys)
{
    CQnCadProcessorRoster roster;
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"});
    CString name("BuildInIpClass");
    CStringArray keys;
    // The keys are looked up by plug-in name; only "BuildInIpClass" exists in a fresh roster.
    roster.GetIpNameByDllName(name, keys);
    EXPECT_EQ(Strings(keys), kBuildInKeys);
    CString other("Nope");
    // An unknown plug-in name must not clear or overwrite the array filled by the previous call.
    roster.GetIpNameByDllName(other, keys);
    EXPECT_EQ(Strings(keys), kBuildInKeys) << "left as it was";
    // A fresh roster has only index 0, so index 1 and a negative index both yield null.
    EXPECT_EQ(roster.GetIpDll(1), nullptr);
    EXPECT_EQ(roster.GetIpDll(-1), nullptr);
    EXPECT_EQ(roster.GetIpDll("Nope"), nullptr);
    // The right plug-in with a key it lacks yields null, as does a known key with an unknown
    // plug-in.
    EXPECT_EQ(roster.GetNewIpClass("DummyOrNot", "BuildInIpClass"), nullptr);
    EXPECT_EQ(roster.GetNewIpClass("DisplayThrough", "Nope"), nullptr);
}

// Minimal node for the built-in factory: its ProcessCode always succeeds, which is enough to check
// creation, ownership and freeing.
class CRegisteredNode : public CQnCadProcessor {
protected:
    bool ProcessCode() override { return true; }
};

TEST_F(CadRoster, BuiltInClassIsAvailableExactlyWhileItsFactoryIsRegistered)
{
    CQnCadProcessorRoster roster;
    // Keeps the registered factory so it can be restored at the end; with a null factory the key
    // exists but no node can be made.
    const QnCadBuildInFactory before = QnCadSetBuildInFactory("FrameCounter", nullptr);
    EXPECT_EQ(roster.GetNewIpClass("FrameCounter", "BuildInIpClass"), nullptr);
    QnCadSetBuildInFactory("FrameCounter", &QnCadNewBuildIn<CRegisteredNode>);
    CQnCadProcessor* node = roster.GetNewIpClass("FrameCounter", "BuildInIpClass");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DllName(), "BuildInIpClass");
    // The built-in entry at index 0 tracks the nodes it made until FreeIpClass hands them back.
    EXPECT_TRUE(roster.GetIpDll(0)->Owns(node));
    roster.FreeIpClass(node, "BuildInIpClass");
    EXPECT_FALSE(roster.GetIpDll(0)->Owns(node));
    // Restores the original factory so later tests see the registry as it was.
    QnCadSetBuildInFactory("FrameCounter", before);

    testing::internal::CaptureStderr();
    // A key outside the twelve is refused: null comes back and one exact line goes to standard
    // error.
    EXPECT_EQ(QnCadSetBuildInFactory("DummyOrNot", &QnCadNewBuildIn<CRegisteredNode>), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QnCadSetBuildInFactory() DummyOrNot is not a BuildInIpClass key\n");
}

TEST_F(CadRoster, UnloadingRefusesTheBuiltInOneAndUnknownNames)
{
    CQnCadProcessorRoster roster;
    // Neither refusal changes the roster; each raises one box, checked word for word below.
    EXPECT_FALSE(roster.UnloadDll("BuildInIpClass"));
    EXPECT_FALSE(roster.UnloadDll("Nope"));
    ASSERT_EQ(boxes.Count(), 2u);
    // The texts are compared byte for byte, so their wording must stay exactly as written.
    EXPECT_EQ(boxes.Records()[0].text, "Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe");
    EXPECT_EQ(boxes.Records()[1].text, "Cannot find Nope to unload");
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"});
}

TEST_F(CadRoster, SamePlugInTwiceIsRefusedByPathOrByCopy)
{
    const std::string path = CadTestPluginPath("QnCadTestNodes");
    const fs::path copy = PrivateTempPath("copy-of-nodes.so");
    // Same plug-in under another path, so the second refusal has to come from the plug-in's own
    // name, not from its path.
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);

    CQnCadProcessorRoster roster;
    ASSERT_TRUE(roster.LoadDll(path.c_str(), true));
    // Loading the same path again is refused; both refusals together leave only one box.
    EXPECT_FALSE(roster.LoadDll(path.c_str(), true));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(roster.LoadDll(copy.c_str(), false));
    // Expected without a trailing newline, unlike the roster's other error lines.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QnCadTestNodes is already loaded");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "QnCadTestNodes is already loaded");
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnCadTestNodes"}));

    // The one still loaded works: its library was not freed by the refusal.
    CQnCadProcessor* node = roster.GetNewIpClass("TestSource", "QnCadTestNodes");
    // The refused copy must not have freed the library the first load holds, or this node could
    // not be made.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Name(), "TestSource");
    fs::remove(copy);
}

TEST_F(CadRoster, BrokenPlugInsAreRefusedWithTheirExactLines)
{
    // Each plug-in lacks one required piece; its line is a format with %s standing for the full
    // path.
    struct Case {
        const char* file;
        const char* line;
    } cases[] = {
        {"QnCadTestNotPlugin", "Can't find function GQnCadGetAllClassName in %s\n"},
        {"QnCadTestNoNewClass", "Can't find function GQnCadNewClass in %s\n"},
        {"QnCadTestNoDllName", "can't find function GQnCadGetDllName in %s\n"},
        {"QnCadTestNoClasses", "There is no QnCadProcessor class in %s\n"},
    };
    CQnCadProcessorRoster roster;
    for (Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = CadTestPluginPath(c.file);
        CString expected;
        // The reason line comes first, then LoadDll's own failure line; the whole of standard
        // error must match exactly.
        expected.Format(c.line, path.c_str());
        expected += "CQnCadProcessorRoster::LoadDll() --Fail to load " + CString(path.c_str()) + "\n";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(roster.LoadDll(path.c_str(), true));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), (LPCTSTR)expected);
    }
    // These refusals report on standard error only, with no box, and leave only the built-in
    // entry.
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"});
}

TEST_F(CadRoster, ScanTriesTheFolderOnlyAndCountsEverySharedObject)
{
    const fs::path folder = PrivateTempPath("cad-scan");
    fs::remove_all(folder);
    fs::create_directories(folder / "deeper");
    // Three shared objects at the folder's top: one valid plug-in and two broken ones.
    for (const char* name : {"QnCadTestNodes", "QnCadTestNoNewClass", "QnCadTestNotPlugin"})
        fs::copy_file(CadTestPluginPath(name), folder / (std::string(name) + ".so"));
    // A valid plug-in one level down; the scan must not descend into it, so it stays unloaded and
    // unmentioned.
    fs::copy_file(CadTestPluginPath("QnCadTestOther"), folder / "deeper" / "QnCadTestOther.so");
    // A file that is not a shared object: it is not tried and not counted.
    std::ofstream(folder / "notes.txt") << "not a plug-in\n";
    // ScanDll leaves the scanned folder as the current directory, so the old one is saved and
    // restored.
    const fs::path before = fs::current_path();

    CQnCadProcessorRoster roster;
    testing::internal::CaptureStderr();
    // Three: every shared object at the top is counted, the two that fail to load included.
    EXPECT_EQ(roster.ScanDll(folder.c_str()), 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnCadTestNodes"}));
    EXPECT_NE(err.find("looking in " + folder.string() + "/ for QnCadProcessor\n"), std::string::npos) << err;
    EXPECT_NE(err.find("found QnCadProcessor at QnCadTestNodes.so\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("QnCadTestOther"), std::string::npos) << err;
    EXPECT_EQ(fs::current_path(), folder) << "the scanned folder stays the current directory";
    fs::current_path(before);
    fs::remove_all(folder);
}

// Without a folder the roster asks for one with its prompt: cancelled, it
// returns 0 and loads nothing; answered, it scans that folder behind the
// progress monitor, which is gone afterwards.
TEST_F(CadRoster, ScanWithoutAFolderAsksForOneAndShowsTheMonitor)
{
    const fs::path folder = PrivateTempPath("cad-scan-asked");
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"QnCadTestNodes", "QnCadTestNoNewClass", "QnCadTestNotPlugin"})
        fs::copy_file(CadTestPluginPath(name), folder / (std::string(name) + ".so"));
    const fs::path before = fs::current_path();

    CQnCadProcessorRoster roster;
    // The folder prompt is answered in order: the first call is cancelled, the second gets the
    // folder.
    CQnCommonDialogScript folders({QnCommonDialogAnswer::Cancel(), QnCommonDialogAnswer::Path(folder.string())});
    EXPECT_EQ(roster.ScanDll(nullptr), 0);
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"});

    ProgressMonitorView monitor;
    CStepWindow driver;
    // The driver's step is done once the monitor can be read and its upper bound is 3, one step
    // per shared object.
    driver.step = [&]() { return monitor.Read() && monitor.upper == 3; };
    ASSERT_TRUE(driver.Open());
    driver.Poke(); // the first step of the monitor lets it through
    testing::internal::CaptureStderr();
    EXPECT_EQ(roster.ScanDll(nullptr), 3);
    const std::string err = testing::internal::GetCapturedStderr();
    // The driver window goes before the checks, so the window search below sees only the monitor
    // if it stayed.
    driver.DestroyWindow();
    EXPECT_NE(err.find("looking in " + folder.string() + "/ for QnCadProcessor\n"), std::string::npos) << err;
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnCadTestNodes"}));
    EXPECT_EQ(monitor.text, "Scanning\nfor\nQnCadProcessorDLL");
    EXPECT_EQ(monitor.lower, 0);
    EXPECT_EQ(monitor.upper, 3);
    // The monitor window must be gone once ScanDll returns.
    EXPECT_EQ(::FindWindow(nullptr, "Progress Monitor"), nullptr);

    // One prompt per ScanDll call without a folder: two in all, both folder pickers with the same
    // title.
    const auto asked = folders.Records();
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& r : asked) {
        EXPECT_EQ(r.kind, QnCommonDialogKind::Folder);
        EXPECT_EQ(r.title, "Please select a directory where I should scan for QnCadProcessor DLL");
    }
    fs::current_path(before);
    fs::remove_all(folder);
}

TEST_F(CadRoster, PathListRecordAndReload)
{
    const std::string path = CadTestPluginPath("QnCadTestNodes");
    CQnCadProcessorRoster roster;
    ASSERT_TRUE(roster.LoadDll(path.c_str(), false));
    // The saved record is a two-byte count, here 2, then each entry's string: the built-in name,
    // then the plug-in's full path.
    const Bytes saved = ArchiveBytes([&](CArchive& ar) { EXPECT_TRUE(roster.SaveSelf(ar)); });
    Bytes expected = {0x02, 0x00};
    PutString(expected, "BuildInIpClass");
    PutString(expected, path.c_str());
    EXPECT_EQ(saved, expected);

    // A list without the built-in entry leaves the roster without it.
    Bytes withoutBuildIn = {0x01, 0x00};
    PutString(withoutBuildIn, path.c_str());
    // LoadSelf replaces the whole list, so an entry absent from the record is dropped from the
    // roster.
    LoadBytes(withoutBuildIn, [&](CArchive& ar) { EXPECT_TRUE(roster.LoadSelf(ar)); });
    EXPECT_EQ(Loaded(roster), std::vector<std::string>{"QnCadTestNodes"});

    // Reloading the full record puts the built-in entry back first.
    LoadBytes(saved, [&](CArchive& ar) { EXPECT_TRUE(roster.LoadSelf(ar)); });
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnCadTestNodes"}));

    // Cut inside the second path, or a count the file cannot hold: the
    // roster keeps what it had.
    for (Bytes damaged : {Bytes(saved.begin(), saved.end() - 3), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 'x'}}) {
        // Either damage makes LoadSelf fail as a whole, with one exact line and the roster as it
        // was.
        testing::internal::CaptureStderr();
        LoadBytes(damaged, [&](CArchive& ar) { EXPECT_FALSE(roster.LoadSelf(ar)); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "CQnCadProcessorRoster::LoadSelf() damaged DLL list, nothing changed\n");
        EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnCadTestNodes"}));
    }
}

TEST_F(CadRoster, UnloadingDeletesThePlugInsNodesAndFreeIpClassIgnoresStrangers)
{
    CQnCadProcessorRoster roster;
    ASSERT_TRUE(roster.LoadDll(CadTestPluginPath("QnCadTestNodes").c_str(), false));
    ASSERT_TRUE(roster.LoadDll(CadTestPluginPath("QnCadTestOther").c_str(), false));
    // Both plug-ins offer TestSink; the plug-in name chooses which library makes the node.
    CQnCadProcessor* mine = roster.GetNewIpClass("TestSink", "QnCadTestOther");
    CQnCadProcessor* theirs = roster.GetNewIpClass("TestSink", "QnCadTestNodes");
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine->DllName(), "QnCadTestOther");
    // Freeing under the wrong plug-in name is ignored: QnCadTestNodes still owns the node.
    roster.FreeIpClass(theirs, "QnCadTestOther");
    EXPECT_TRUE(roster.GetIpDll("QnCadTestNodes")->Owns(theirs));

    // The node made from QnCadTestNodes is deleted with it, so theirs must not be used after this.
    EXPECT_TRUE(roster.UnloadDll("QnCadTestNodes")); // deletes theirs with it
    EXPECT_EQ(Loaded(roster), (std::vector<std::string>{"BuildInIpClass", "QnCadTestOther"}));
    // The unloaded plug-in's path is gone from the saved record; the count falls back to 2.
    const Bytes saved = ArchiveBytes([&](CArchive& ar) { roster.SaveSelf(ar); });
    Bytes expected = {0x02, 0x00};
    PutString(expected, "BuildInIpClass");
    PutString(expected, CadTestPluginPath("QnCadTestOther").c_str());
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(boxes.Count(), 0u);
}

// A library path naming a FIFO, whichever way it comes (Load DLL, the
// list QnCad.ini holds, a folder scan, a chain's library), is refused
// without opening it, with the reason on standard error. A loader that
// opened it would block until a writer came: the watch plays that writer,
// which tells the hang and ends it.
TEST_F(CadRoster, LibraryPathsNamingAFifoAreRefusedWithoutBlocking)
{
    const fs::path folder = PrivateTempPath("cad-fifo");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string fifo = (folder / "Trap.so").string();
    // The FIFO's name ends in .so, so a folder scan picks it up like a plug-in.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A saved record of two entries whose second path names the FIFO.
    Bytes list = {0x02, 0x00};
    PutString(list, "BuildInIpClass");
    PutString(list, fifo.c_str());

    CQnCadProcessorRoster roster;
    // The image processor roster covers the chain's library path; its own list is not checked
    // here.
    CQnImageProcessorRoster ipRoster;
    // Each way must refuse the FIFO; the folder scan still counts it, so that case expects 1.
    const struct {
        const char* way;
        std::function<void()> load;
    } cases[] = {
        {"Load DLL", [&] { EXPECT_FALSE(roster.LoadDll(fifo.c_str(), true)); }},
        {"saved list", [&] { LoadBytes(list, [&](CArchive& ar) { EXPECT_TRUE(roster.LoadSelf(ar)); }); }},
        {"folder scan", [&] { EXPECT_EQ(roster.ScanDll(folder.c_str()), 1); }},
        {"chain library", [&] { EXPECT_FALSE(ipRoster.LoadDll(fifo.c_str(), true)); }},
    };
    const fs::path before = fs::current_path();
    for (const auto& c : cases) {
        // Shared with the watch thread: done ends its loop, blocked records that a reader held the
        // FIFO open.
        std::atomic<bool> done{false};
        std::atomic<bool> blocked{false};
        // The loads run on this (the GUI) thread, as in the program.
        std::thread watch([&] {
            while (!done.load()) {
                // Opening the write end without waiting works only while a
                // reader has the FIFO open: the loader is stuck inside it.
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                // A successful non-blocking open for writing means the loader has the FIFO open
                // for reading; closing it lets a blocked loader go on.
                if (writer >= 0) {
                    blocked.store(true);
                    ::close(writer);
                }
                // Polls every 5 ms until the load returns.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        testing::internal::CaptureStderr();
        c.load();
        // Set only after the load returns; joining before reading blocked makes its value final.
        done.store(true);
        watch.join();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(blocked.load()) << c.way << ": the loader opened the FIFO";
        EXPECT_NE(err.find("cannot load " + fifo + ": it is not a regular file"), std::string::npos)
            << c.way << "\n" << err;
        // Even the saved record, which LoadSelf accepts, leaves only the built-in entry: the FIFO
        // entry is dropped.
        EXPECT_EQ(Loaded(roster), std::vector<std::string>{"BuildInIpClass"}) << c.way;
    }
    // The folder scan case left the FIFO's folder current; the old directory comes back before it
    // is removed.
    fs::current_path(before);
    fs::remove_all(folder);
}

} // namespace
