// The scanner producer against SANE's test backend through our own source
// manager: pixel-exact scans beside scanimage, every failure's box, the
// chooser, the containers, the producer in a pipeline and through its roster.
#include "QnImageConsumer.h"
#include "QnImageProducerRoster.h"
#include "QnThreadArray.h"
#include "QnTwainGraber.h"
#include "sane_fixture.h"
#include "twain.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The producer with its grab reachable, as its thread would call it.
class CTestGraber : public CQnTwainGraber {
public:
    CTestGraber() : CQnTwainGraber(nullptr) {}
    using CQnTwainGraber::GrabNextImage;
    CTwainDevice& Device() { return m_TwainDevice; }
};

// One grab on a thread of its own while this (GUI) thread serves dialogs
// and boxes.
CDib* GrabOnWorker(CTestGraber& g)
{
    std::atomic<bool> done{false};
    CDib* image = nullptr;
    std::thread t([&] {
        image = g.GrabNextImage();
        done = true;
    });
    const bool finished = PumpUntil([&] { return done.load(); }, 60000);
    EXPECT_TRUE(finished) << "the scan never ended";
    t.join();
    return image;
}

// The grey value (8-bit images, through their palette) or the B, G, R bytes
// of a pixel, y counted from the top.
std::array<int, 3> PixelOf(CDib& dib, int x, int y)
{
    const int w = dib.Width();
    const int h = dib.Height();
    const int bpp = dib.m_lpbi->biBitCount;
    const int stride = ((w * bpp + 31) / 32) * 4;
    const auto* row = reinterpret_cast<const unsigned char*>(dib.GetBits()) + static_cast<std::size_t>(h - 1 - y) * stride;
    if (bpp == 8) {
        const RGBQUAD q = dib.GetRgbQuad()[row[x]];
        return {q.rgbBlue, q.rgbGreen, q.rgbRed};
    }
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

// The same pixel from scanimage's PNM, as the producer reduces it: line art
// 1 = black, 16-bit samples by their high byte; returned as B, G, R.
std::array<int, 3> PixelOf(const Pnm& p, int x, int y)
{
    if (p.depth == 1) {
        const int rowBytes = (p.width + 7) / 8;
        const bool black = (p.data[static_cast<std::size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        const int v = black ? 0 : 255;
        return {v, v, v};
    }
    const int bytes = p.depth / 8;
    const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * p.channels * bytes;
    auto sample = [&](int c) { return static_cast<int>(p.data[at + static_cast<std::size_t>(c) * bytes]); };
    if (p.channels == 1)
        return {sample(0), sample(0), sample(0)};
    return {sample(2), sample(1), sample(0)};
}

class TwainScan : public ::testing::Test {
protected:
    SaneTestScanner scanner;
};

} // namespace

TEST_F(TwainScan, ScansMatchScanimagePixelForPixel)
{
    const struct {
        const char* name;
        SaneOptions o;
        int bits; // of the image made
    } cases[] = {
        {"colour 8-bit pattern 50 dpi", {"Color", 8, "Color pattern", 50}, 24},
        {"colour 8-bit grid 150 dpi", {"Color", 8, "Grid", 150}, 24},
        {"grey 8-bit pattern 150 dpi", {"Gray", 8, "Color pattern", 150}, 8},
        {"grey 8-bit grid 50 dpi", {"Gray", 8, "Grid", 50}, 8},
        {"grey 16-bit pattern 50 dpi", {"Gray", 16, "Color pattern", 50}, 8},
        {"line art grid 150 dpi", {"Gray", 1, "Grid", 150}, 8},
        {"line art pattern 50 dpi", {"Gray", 1, "Color pattern", 50}, 8},
        {"colour 16-bit pattern 50 dpi", {"Color", 16, "Color pattern", 50}, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQnMessageBoxScript boxes;
        scanner.Configure(c.o);
        const Pnm want = scanner.Reference(c.o);
        ASSERT_GT(want.width, 0) << "scanimage gave no picture";
        CTestGraber g;
        std::unique_ptr<CDib> got(GrabOnWorker(g));
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(0u, boxes.Count());
        ASSERT_EQ(want.width, got->Width());
        ASSERT_EQ(want.height, got->Height());
        EXPECT_EQ(c.bits, got->m_lpbi->biBitCount);
        if (c.bits == 8) {
            // Grey without a palette from the source: the linear ramp.
            for (int i = 0; i < 256; i += 51)
                EXPECT_EQ(i, got->GetRgbQuad()[i].rgbGreen);
        }
        int wrong = 0;
        for (int y = 0; y < want.height && wrong < 5; ++y)
            for (int x = 0; x < want.width && wrong < 5; ++x)
                if (PixelOf(*got, x, y) != PixelOf(want, x, y)) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << " differs";
                }
    }
}

struct FailureCase {
    const char* name;
    SaneOptions o;
    bool manager;
    int answer;
    const char* box; // null: no box
};

void ExpectFailures(SaneTestScanner& scanner, const std::vector<FailureCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQnMessageBoxScript boxes;
        scanner.Configure(c.o);
        scanner.InstallManager(c.manager);
        scanner.PushSourceAnswer(c.answer);
        CTestGraber g;
        std::unique_ptr<CDib> got(GrabOnWorker(g));
        EXPECT_EQ(nullptr, got);
        const auto records = boxes.Records();
        if (!c.box) {
            EXPECT_TRUE(records.empty());
        } else {
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ("TWAIN Error", records[0].caption);
            EXPECT_EQ(c.box, records[0].text);
        }
        scanner.InstallManager(true);
    }
    // Whatever failed before, the manager is closed: the next scan works.
    CQnMessageBoxScript boxes;
    scanner.Configure(SaneOptions{});
    CTestGraber g;
    std::unique_ptr<CDib> got(GrabOnWorker(g));
    EXPECT_NE(nullptr, got);
    EXPECT_EQ(0u, boxes.Count());
}

TEST_F(TwainScan, FailuresShowTheirBoxAndGiveNoImage)
{
    ExpectFailures(scanner, {
        {"cancel", {}, true, IDCANCEL, nullptr},
        {"no source manager", {}, false, IDOK,
         "OpenDSM - Could not find the TWAIN Source Manager. Please reinstall software."},
    });
}

// A scan refused or failing right after the start. SANE's test backend then
// cancels its reader thread asynchronously, which now and then leaves the
// backend waiting for ever inside the cancel; SANE runs in a host process of
// its own, so that costs only the host.
TEST_F(TwainScan, FailuresAfterTheStartShowTheirBoxAndGiveNoImage)
{
    ExpectFailures(scanner, {
        {"hand scanner", {"Gray", 8, "Grid", 50, true}, true, IDOK,
         "TransferImage - Software does not support unbuffered devices."},
        {"read out of memory", {"Gray", 8, "Grid", 50, false, "SANE_STATUS_NO_MEM"}, true, IDOK,
         "GetCompleteImage - Not enough memory to perform operation"},
        {"read device busy", {"Gray", 8, "Grid", 50, false, "SANE_STATUS_DEVICE_BUSY"}, true, IDOK,
         "GetCompleteImage - TWAIN Source already in use."},
        {"read invalid", {"Gray", 8, "Grid", 50, false, "SANE_STATUS_INVAL"}, true, IDOK,
         "GetCompleteImage - Parameter out of range."},
        {"read i/o error", {"Gray", 8, "Grid", 50, false, "SANE_STATUS_IO_ERROR"}, true, IDOK,
         "GetCompleteImage - Failure due to unknown cause. Possibly no Source(s) found."},
        {"read jammed", {"Gray", 8, "Grid", 50, false, "SANE_STATUS_JAMMED"}, true, IDOK,
         "GetCompleteImage - Failure due to unknown cause. Possibly no Source(s) found."},
        {"read cancelled", {"Gray", 8, "Grid", 50, false, "SANE_STATUS_CANCELLED"}, true, IDOK, nullptr},
    });
}

// A host that stops answering (here at the cancel after a failed read, where
// backends get stuck) is stopped at the call's deadline: the scan ends with
// its box, and the next scan starts a new host and works.
TEST_F(TwainScan, AHostThatStopsAnsweringIsStoppedAndTheNextScanWorks)
{
    {
        CQnMessageBoxScript boxes;
        scanner.Configure({"Gray", 8, "Grid", 50, false, "SANE_STATUS_IO_ERROR"});
        scanner.PushSourceAnswer(IDOK);
        ::setenv("QN_SANE_HOST_STALL", "cancel", 1);
        CTestGraber g;
        std::unique_ptr<CDib> got(GrabOnWorker(g));
        ::unsetenv("QN_SANE_HOST_STALL");
        EXPECT_EQ(nullptr, got);
        const auto records = boxes.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("GetCompleteImage - Failure due to unknown cause. Possibly no Source(s) found.", records[0].text);
    }
    CQnMessageBoxScript boxes;
    scanner.Configure(SaneOptions{});
    CTestGraber g;
    std::unique_ptr<CDib> got(GrabOnWorker(g));
    EXPECT_NE(nullptr, got);
    EXPECT_EQ(0u, boxes.Count());
}

// The scanner hosts this process started and has not reaped (running, or
// ended and not yet waited for).
std::vector<pid_t> ScannerHosts()
{
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream f(e.path() / "stat");
        std::string line;
        if (!std::getline(f, line))
            continue;
        // pid (comm) state ppid ...: comm may hold spaces, so from the last ')'.
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "qnsanehost")
            out.push_back(static_cast<pid_t>(std::stol(line)));
    }
    return out;
}

// The host stays between scans, but not past what would make it wrong: one
// killed meanwhile is replaced by the next scan, and a changed environment
// (here SANE's configuration folder, which SANE reads once) gets a new one.
TEST_F(TwainScan, AHostKeptBetweenScansIsReplacedWhenGoneOrStale)
{
    CQnMessageBoxScript boxes;
    CTestGraber g;
    std::unique_ptr<CDib> got(GrabOnWorker(g));
    ASSERT_NE(nullptr, got);
    const std::vector<pid_t> hosts = ScannerHosts();
    ASSERT_EQ(1u, hosts.size()) << "one host, kept after the scan";
    ::kill(hosts[0], SIGKILL);
    got.reset(GrabOnWorker(g));
    EXPECT_NE(nullptr, got) << "a scan after the host was killed";

    char tmpl[] = "/tmp/qn-sane-none-XXXXXX";
    const std::string none = mkdtemp(tmpl);
    std::ofstream(none + "/dll.conf") << "\n";
    ::setenv("SANE_CONFIG_DIR", none.c_str(), 1);
    got.reset(GrabOnWorker(g));
    EXPECT_EQ(nullptr, got) << "SANE has no backend in the new folder";
    ::setenv("SANE_CONFIG_DIR", scanner.configDir.c_str(), 1);
    const auto records = boxes.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("OpenDS - No TWAIN Source(s) found in the TWAIN directory. Please reinstall software.",
              records[0].text);
    got.reset(GrabOnWorker(g));
    EXPECT_NE(nullptr, got) << "back in the first folder";
    EXPECT_EQ(1u, boxes.Count());
    std::filesystem::remove_all(none);
}

// Choosing a source while a scan holds the manager is out of sequence: the
// manager refuses with TWCC_SEQERROR and the box gives its text.
TEST_F(TwainScan, ChoosingDuringAScanIsOutOfSequence)
{
    CQnMessageBoxScript boxes;
    CTestGraber other;
    CTestGraber g;
    int selected = -1;
    scanner.whileSourceDialogUp = [&] { selected = other.Device().SelectSource(nullptr); };
    scanner.PushSourceAnswer(IDCANCEL);
    std::unique_ptr<CDib> got(GrabOnWorker(g));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(0, selected);
    const auto records = boxes.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("OpenDSM - Twain message received out of sequence.", records[0].text);
}

// The chooser's pick names the source the next scan opens; Cancel keeps it.
TEST_F(TwainScan, UserSelectPicksTheSourceOfTheNextScan)
{
    CQnMessageBoxScript boxes;
    CTestGraber g;
    scanner.PushChooserAnswer(1);
    EXPECT_EQ(1, g.Device().SelectSource(nullptr));
    EXPECT_STREQ("test:1", g.Device().SourceIdentity().ProductName);
    scanner.PushChooserAnswer(-1);
    EXPECT_EQ(1, g.Device().SelectSource(nullptr));
    EXPECT_STREQ("test:1", g.Device().SourceIdentity().ProductName) << "Cancel keeps the choice";

    SaneOptions o{"Gray", 8, "Grid", 50};
    scanner.Configure(o);
    std::unique_ptr<CDib> got(GrabOnWorker(g));
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("test:1", g.Device().SourceIdentity().ProductName) << "the scan opened the chosen source";
    EXPECT_EQ(0u, boxes.Count());
}

TEST(TwainContainer, Fix32Conversions)
{
    CTwainContainer c;
    const struct {
        float value;
        TW_INT16 whole;
        TW_UINT16 frac;
    } cases[] = {{0.0f, 0, 0}, {1.5f, 1, 0x8000}, {300.0f, 300, 0}, {72.25f, 72, 0x4000}, {0.0001f, 0, 7}};
    for (const auto& k : cases) {
        const TW_FIX32 f = c.FloatToFIX32(k.value);
        EXPECT_EQ(k.whole, f.Whole) << k.value;
        EXPECT_EQ(k.frac, f.Frac) << k.value;
        EXPECT_NEAR(k.value, c.FIX32ToFloat(f), 1.0 / 65536) << k.value;
    }
}

TEST(TwainContainer, BuildAndExtractRoundTrips)
{
    CTwainContainer c;
    TW_CAPABILITY cap{};
    ASSERT_TRUE(c.BuildUpOneValue(&cap, TWTY_INT16, 0xFFFF));
    EXPECT_EQ(TWON_ONEVALUE, cap.ConType);
    TW_INT16 one = 0;
    ASSERT_TRUE(c.ExtractOneValue(&cap, &one));
    EXPECT_EQ(-1, one);
    ::GlobalFree(cap.hContainer);

    TW_UINT16 types[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
    TW_ENUMERATION head{};
    head.ItemType = TWTY_UINT16;
    head.NumItems = 3;
    head.CurrentIndex = 2;
    ASSERT_TRUE(c.BuildUpEnumerationType(&cap, &head, types));
    EXPECT_EQ(TWON_ENUMERATION, cap.ConType);
    for (UINT i = 0; i < 3; ++i) {
        TW_UINT16 v = 0xFFFF;
        ASSERT_TRUE(c.ExtractEnumerationValue(&cap, &v, i));
        EXPECT_EQ(types[i], v);
    }
    TW_UINT16 v = 0;
    EXPECT_FALSE(c.ExtractEnumerationValue(&cap, &v, 3)) << "index past the items";
    ::GlobalFree(cap.hContainer);

    TW_STR32 names[2] = {"first", "second"};
    TW_ARRAY array{};
    array.ItemType = TWTY_STR32;
    array.NumItems = 2;
    ASSERT_TRUE(c.BuildUpArrayType(&cap, &array, names));
    TW_STR32 name = "";
    ASSERT_TRUE(c.ExtractArrayValue(&cap, name, 1));
    EXPECT_STREQ("second", name);
    EXPECT_FALSE(c.ExtractArrayValue(&cap, name, 2));
    ::GlobalFree(cap.hContainer);

    TW_RANGE range{TWTY_UINT32, 50, 1200, 1, 150, 300};
    ASSERT_TRUE(c.BuildUpRangeType(&cap, &range));
    TW_RANGE back{};
    ASSERT_TRUE(c.ExtractRange(&cap, &back));
    EXPECT_EQ(0, std::memcmp(&range, &back, sizeof range));
    ::GlobalFree(cap.hContainer);
}

namespace {

class CCountingConsumer : public CQnImageConsumer {
public:
    std::atomic<int> seen{0};
    std::atomic<int> width{0};

protected:
    void OnNewImage(CDib* image) override
    {
        width = image->Width();
        ++seen;
    }
};

} // namespace

// Two scans in a row on the producer's thread, through a queue to a
// consumer; then the pipeline stops cleanly.
TEST_F(TwainScan, TwoScansFlowThroughQueueToConsumer)
{
    CQnMessageBoxScript boxes;
    scanner.Configure(SaneOptions{"Color", 8, "Color pattern", 50});
    CTestGraber producer;
    CCountingConsumer consumer;
    CQnImageQueue queue;
    queue.SetMaxSize(-1);
    ASSERT_TRUE(producer.Create(nullptr, &queue));
    ASSERT_TRUE(consumer.Create(nullptr, &queue));
    CQnThreadArray array;
    array.Add(&producer);
    array.Add(&consumer);
    ASSERT_TRUE(array.Run());
    EXPECT_TRUE(PumpUntil([&] { return consumer.seen.load() >= 2; }, 60000));
    array.Stop();
    EXPECT_GE(consumer.seen.load(), 2);
    EXPECT_EQ(157, consumer.width.load());
    EXPECT_EQ(0u, boxes.Count());
}

TEST(TwainGraberPlugin, LoadedByPathThroughTheRoster)
{
    CQnImageProducerRoster roster;
    std::string path = QN_TWAIN_PLUGIN;
    ASSERT_TRUE(roster.LoadProducerDll(path.data()));
    ASSERT_EQ(1, roster.NumberOfProducer());
    CStringArray names;
    roster.GetAllProducerName(names);
    EXPECT_EQ(CString("Twain device Grabber"), names[0]);
    ASSERT_TRUE(roster.ConnectProducer(0));
    ASSERT_NE(nullptr, roster.ImageProducer());
    EXPECT_TRUE(roster.ImageProducer()->HasConfigDlg());
    EXPECT_FALSE(roster.ImageProducer()->Config()) << "no main window to own the chooser";
    EXPECT_TRUE(roster.DisconnectProducer());
}

// The plug-in takes its window class away when it is unloaded: a scan made
// afterwards in the same process (here by the program's own copy of the
// device) used to find the class with its procedure in the unloaded library
// and crash when it made its window.
TEST_F(TwainScan, ScanAfterThePlugInWasUnloadedWorks)
{
    {
        CQnImageProducerRoster roster;
        std::string path = QN_TWAIN_PLUGIN;
        ASSERT_TRUE(roster.LoadProducerDll(path.data()));
        ASSERT_TRUE(roster.ConnectProducer(0));
        EXPECT_TRUE(roster.DisconnectProducer());
    }
    CQnMessageBoxScript boxes;
    CTestGraber g;
    std::unique_ptr<CDib> got(GrabOnWorker(g));
    EXPECT_NE(nullptr, got);
    EXPECT_EQ(0u, boxes.Count());
}

// Strips whose sizes lie are cut to the strip buffer and the image: the
// first strip's four rows land, the rest is dropped (AddressSanitizer
// would see any copy past a buffer).
TEST(TwainGraberHostile, StripsWithHostileSizesAreCut)
{
    char tmpl[] = "/tmp/qn-hostile-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const char* oldDir = std::getenv("QN_WINDOWS_DIR");
    const std::string saved = oldDir ? oldDir : "";
    ::setenv("QN_WINDOWS_DIR", dir.c_str(), 1);
    std::filesystem::copy_file(QN_TWAIN_HOSTILE, dir + "/twain_32.so");
    {
        CQnMessageBoxScript boxes;
        CTestGraber g;
        std::unique_ptr<CDib> got(GrabOnWorker(g));
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(16, got->Width());
        EXPECT_EQ(8, got->Height());
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(y < 4 ? 0x40 : 0, PixelOf(*got, 5, y)[0]) << "row " << y;
        EXPECT_EQ(0u, boxes.Count());
    }
    if (oldDir)
        ::setenv("QN_WINDOWS_DIR", saved.c_str(), 1);
    else
        ::unsetenv("QN_WINDOWS_DIR");
    std::filesystem::remove_all(dir);
}
