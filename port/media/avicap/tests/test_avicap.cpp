// The capture window on replay devices: connecting, the 24-bit request and
// its frames against ffmpeg's conversion, the device's own formats through
// CDibDecoder, failures, preview callbacks per window, the driver dialogs
// through their hook, and the file-writing messages checked by other tools.
#include "qnavicap.h"
#include "qnavifile.h"
#include "qnbase.h"
#include "replay_files.h"
#include "qntest/fifo.h"
#include "qntest/savecases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

// Armed (1), the next pread gives half of what it is asked for and the
// ones after fail with EIO (2): a read error partway through a file.
std::atomic<int> g_preadFault{0};

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset)
{
    using Real = ssize_t (*)(int, void*, size_t, off_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pread"));
    int state = g_preadFault.load();
    if (state == 1 && g_preadFault.compare_exchange_strong(state, 2))
        return real(fd, buf, count / 2, offset);
    if (state == 2) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count, offset);
}

namespace {

using qncaptest::ReplayFile;

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "qnavicap_tests";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_TRUE(QnGuiInit(argc, argv));
    }
};
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new GuiEnvironment);

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void SetDevices(const std::string& list)
{
    ::setenv("QN_CAPTURE_REPLAY", list.c_str(), 1);
    QnCapRescanDevices();
}

// What the callbacks of one capture window saw, found through its user data.
struct Seen {
    std::vector<std::vector<unsigned char>> frames;
    std::vector<std::string> errors;
    int streamed = 0;
};

LRESULT OnFrame(HWND h, LPVIDEOHDR v)
{
    auto* seen = reinterpret_cast<Seen*>(::SendMessage(h, WM_CAP_GET_USER_DATA, 0, 0));
    seen->frames.emplace_back(v->lpData, v->lpData + v->dwBytesUsed);
    return 0;
}
LRESULT OnError(HWND h, int, LPCSTR text)
{
    reinterpret_cast<Seen*>(::SendMessage(h, WM_CAP_GET_USER_DATA, 0, 0))->errors.push_back(text);
    return 0;
}
LRESULT OnStream(HWND h, LPVIDEOHDR)
{
    ++reinterpret_cast<Seen*>(::SendMessage(h, WM_CAP_GET_USER_DATA, 0, 0))->streamed;
    return 0;
}

// A parent window holding one capture window with the callbacks above.
struct CapFixture {
    CWnd parent;
    HWND cap = nullptr;
    Seen seen;
    CapFixture(int w = 64, int h = 48)
    {
        parent.CreateEx(0, nullptr, "capture test", WS_OVERLAPPEDWINDOW, CRect(0, 0, w, h), nullptr, 0);
        cap = capCreateCaptureWindow("cap", WS_CHILD | WS_VISIBLE, 0, 0, w, h, parent.m_hWnd, 0);
        Send(WM_CAP_SET_USER_DATA, 0, reinterpret_cast<LPARAM>(&seen));
        Send(WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(&OnFrame));
        Send(WM_CAP_SET_CALLBACK_ERROR, 0, reinterpret_cast<LPARAM>(&OnError));
        Send(WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(&OnStream));
    }
    ~CapFixture() { parent.DestroyWindow(); }
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessage(cap, m, w, l); }
    BITMAPINFOHEADER Format()
    {
        BITMAPINFOHEADER h{};
        Send(WM_CAP_GET_VIDEOFORMAT, sizeof h, reinterpret_cast<LPARAM>(&h));
        return h;
    }
    bool Ask24()
    {
        BITMAPINFO b{};
        b.bmiHeader.biSize = sizeof b.bmiHeader;
        b.bmiHeader.biBitCount = 24;
        b.bmiHeader.biCompression = BI_RGB;
        return Send(WM_CAP_SET_VIDEOFORMAT, sizeof b, reinterpret_cast<LPARAM>(&b)) != 0;
    }
};

// How far a bottom-up padded 24-bit image is from ffmpeg's top-down rows.
struct Distance {
    double mean = 0;  // mean absolute difference per channel byte
    double far = 0;   // share of bytes off by more than 24
};
Distance DiffToReference(const unsigned char* dib, const std::vector<unsigned char>& ref, int w, int h)
{
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    long sum = 0, far = 0;
    for (int r = 0; r < h; ++r)
        for (int i = 0; i < w * 3; ++i) {
            const int d = std::abs(dib[stride * (h - 1 - r) + i] - ref[static_cast<std::size_t>(r) * w * 3 + i]);
            sum += d;
            far += d > 24;
        }
    const double n = static_cast<double>(w) * h * 3;
    return Distance{sum / n, far / n};
}

constexpr DWORD FourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 | static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}

// --- connecting and formats ------------------------------------------------

TEST(CaptureWindow, ConnectFormatsAndFirstFrameAgainstFfmpeg)
{
    // libv4lconvert reads YUYV as full range with integer coefficients
    // (1.5, 2.02, ...) where swscale uses BT.601's (1.402, 1.772), so its
    // frames are compared with ffmpeg's full-range conversion: a few levels
    // apart on average, up to about 24 at saturated colours. JPEG decoders
    // upsample chroma differently at colour edges: libjpeg (libv4lconvert's
    // and qnbase's) and ffmpeg's own decoder part at testsrc2's bar edges,
    // about 5% of a 64x48 frame.
    // qnbase's decoder reads studio range, compared with ffmpeg's default.
    struct Case {
        const char* what;
        std::string kind;
        std::string options;
        bool connects;
        bool takes24;
        DWORD compression;  // when 24-bit is refused
        double mean;        // bound of the mean difference to ffmpeg; < 0: no frame compared
        double far;         // bound of the share of bytes more than 24 off
    };
    const Case cases[] = {
        {"Y4M 4:2:2", "y4m422", "", true, true, 0, 5, 0.01},
        {"Y4M 4:2:0", "y4m420", "", true, true, 0, 5, 0.01},
        {"MJPEG", "mjpeg", "", true, true, 0, 5, 0.06},
        {"Y4M without 24-bit", "y4m422", ":noconvert", true, false, FourCC('Y', 'U', 'Y', '2'), 2, 0.01},
        {"MJPEG without 24-bit", "mjpeg", ":noconvert", true, false, FourCC('M', 'J', 'P', 'G'), 5, 0.06},
        {"unknown FOURCC", "y4m422", ":fourcc=QNZZ", true, false, FourCC('Q', 'N', 'Z', 'Z'), -1, 0},
        {"busy", "y4m422", ":busy", false, false, 0, -1, 0},
        {"missing file", "", "", false, false, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = c.kind.empty() ? qncaptest::TempDir() + "/missing.y4m" : ReplayFile(c.kind);
        SetDevices("Replay=" + file + c.options);
        CapFixture f;
        ASSERT_EQ(f.Send(WM_CAP_DRIVER_CONNECT, 0) != 0, c.connects);
        if (!c.connects)
            continue;
        EXPECT_EQ(f.Ask24(), c.takes24);
        const BITMAPINFOHEADER h = f.Format();
        EXPECT_EQ(h.biWidth, 64);
        EXPECT_EQ(h.biHeight, 48);
        EXPECT_EQ(h.biCompression, c.takes24 ? static_cast<DWORD>(BI_RGB) : c.compression);
        if (c.mean < 0)
            continue;
        ASSERT_TRUE(f.Send(WM_CAP_GRAB_FRAME));
        ASSERT_EQ(f.seen.frames.size(), 1u);
        const bool yuvFullRange = c.takes24 && c.kind != "mjpeg";
        const auto ref = qncaptest::ReferenceBgr(file, 64, 48, yuvFullRange);
        ASSERT_FALSE(ref.empty());
        Distance d;
        if (c.takes24) {
            ASSERT_EQ(f.seen.frames[0].size(), static_cast<size_t>(64 * 3 * 48));
            d = DiffToReference(f.seen.frames[0].data(), ref[0], 64, 48);
        } else {
            CDibDecoder decoder;
            ASSERT_TRUE(decoder.Open(h.biCompression));
            std::unique_ptr<CDib> dib(
                decoder.Decode(&h, f.seen.frames[0].data(), static_cast<DWORD>(f.seen.frames[0].size())));
            ASSERT_NE(dib, nullptr);
            d = DiffToReference(reinterpret_cast<const unsigned char*>(FindDIBBits(dib->Lock())), ref[0], 64, 48);
        }
        EXPECT_LE(d.mean, c.mean);
        EXPECT_LE(d.far, c.far);
        EXPECT_TRUE(f.Send(WM_CAP_DRIVER_DISCONNECT));
        EXPECT_FALSE(f.Send(WM_CAP_DRIVER_DISCONNECT));
    }
}

// A replay entry naming something other than a regular file fails the
// connect with the reason, at once: a pipe would hold the GUI thread, and
// /dev/zero would be read without end.
TEST(CaptureWindow, ReplayPathThatIsNoRegularFileFailsTheConnectAtOnce)
{
    const std::string dir = qncaptest::TempDir();
    std::filesystem::create_directories(dir + "/folder.y4m");
    qntest::BlockingFifo fifo(dir + "/pipe.y4m");
    ASSERT_TRUE(fifo.Made());
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {fifo.Path(), "not a regular file (a named pipe)"},
        {"/dev/zero", "not a regular file (a device)"},
        {dir + "/folder.y4m", "not a regular file (a folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SetDevices("Replay=" + c.path);
        CapFixture f;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(f.Send(WM_CAP_DRIVER_CONNECT, 0));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.path + ": " + c.why), std::string::npos);
    }
    EXPECT_FALSE(fifo.Released());
}

// A read that fails partway through the file fails the connect with the
// reason and leaves no descriptor open; parsed from what had been read, the
// device would connect with fewer frames.
TEST(CaptureWindow, ReplayFileReadErrorFailsTheConnect)
{
    const std::string path = ReplayFile("y4m422");
    SetDevices("Replay=" + path);
    const auto openFds = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    CapFixture f;
    const auto before = openFds();
    testing::internal::CaptureStderr();
    g_preadFault = 1;
    const LRESULT connected = f.Send(WM_CAP_DRIVER_CONNECT, 0);
    const int left = g_preadFault.exchange(0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(connected);
    EXPECT_EQ(left, 2) << "the read was not cut short";
    EXPECT_NE(said.find(path + ": " + std::strerror(EIO)), std::string::npos) << said;
    EXPECT_EQ(openFds(), before);
    // Read whole, the same file connects.
    EXPECT_TRUE(f.Send(WM_CAP_DRIVER_CONNECT, 0));
}

TEST(CaptureWindow, DriversAreListedByIndexAndASlotLeavesAGap)
{
    const std::string file = ReplayFile("y4m422");
    SetDevices("First=" + file + ",Third=" + file + ":slot=3,Second=" + file);
    char name[80], version[80];
    std::vector<std::string> found(10);
    for (UINT i = 0; i < 10; ++i)
        if (capGetDriverDescription(i, name, sizeof name, version, sizeof version))
            found[i] = name;
    // Replay devices come after the machine's own cameras.
    auto at = std::find(found.begin(), found.end(), "First");
    ASSERT_NE(at, found.end());
    EXPECT_EQ(*(at + 1), "Second");
    EXPECT_EQ(found[3], "Third");
    EXPECT_FALSE(capGetDriverDescription(10, name, sizeof name, version, sizeof version));

    CapFixture f;
    ASSERT_TRUE(f.Send(WM_CAP_DRIVER_CONNECT, 3));
    EXPECT_TRUE(f.Send(WM_CAP_DRIVER_GET_NAME, sizeof name, reinterpret_cast<LPARAM>(name)));
    EXPECT_STREQ(name, "Third");
    CAPDRIVERCAPS caps{};
    ASSERT_TRUE(f.Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps)));
    EXPECT_EQ(caps.wDeviceIndex, 3u);
    EXPECT_TRUE(caps.fHasDlgVideoSource);   // brightness
    EXPECT_FALSE(caps.fHasDlgVideoFormat);  // one format, one size
    EXPECT_FALSE(caps.fHasDlgVideoDisplay);
    EXPECT_FALSE(caps.fHasOverlay);
}

// --- streaming ---------------------------------------------------------------

TEST(CaptureWindow, PreviewDrawsAndCallsBackPerWindow)
{
    const std::string file = ReplayFile("y4m422", 64, 48, 6, 60);
    SetDevices("A=" + file + ":slot=8,B=" + file + ":slot=9");
    CapFixture a, b;
    ASSERT_TRUE(a.Send(WM_CAP_DRIVER_CONNECT, 8));
    ASSERT_TRUE(b.Send(WM_CAP_DRIVER_CONNECT, 9));
    for (CapFixture* f : {&a, &b}) {
        ASSERT_TRUE(f->Ask24());
        f->Send(WM_CAP_SET_PREVIEWRATE, 10);
        f->Send(WM_CAP_SET_SCALE, TRUE);
        ASSERT_TRUE(f->Send(WM_CAP_SET_PREVIEW, TRUE));
    }
    ASSERT_TRUE(PumpUntil([&] { return a.seen.frames.size() >= 3 && b.seen.frames.size() >= 3; }));
    CAPSTATUS s{};
    ASSERT_TRUE(a.Send(WM_CAP_GET_STATUS, sizeof s, reinterpret_cast<LPARAM>(&s)));
    EXPECT_TRUE(s.fLiveWindow);
    EXPECT_EQ(s.uiImageWidth, 64u);
    // The picture is on the capture window's surface: testsrc2's frame is
    // not one flat colour.
    CWnd* window = CWnd::FromHandle(a.cap);
    CClientDC dc(window);
    std::vector<COLORREF> samples;
    for (int x = 2; x < 64; x += 10)
        samples.push_back(dc.GetPixel(x, 24));
    EXPECT_GT(std::count_if(samples.begin(), samples.end(), [&](COLORREF c) { return c != samples[0]; }), 0);
    a.Send(WM_CAP_SET_PREVIEW, FALSE);
    const size_t was = a.seen.frames.size();
    ASSERT_TRUE(PumpUntil([&] { return b.seen.frames.size() >= 8; }));
    EXPECT_LE(a.seen.frames.size(), was + 1);  // one may have been on its way
}

TEST(CaptureWindow, DeviceFailingMidStreamReportsAndStops)
{
    SetDevices("Flaky=" + ReplayFile("y4m422") + ":failafter=2");
    CapFixture f;
    ASSERT_TRUE(f.Send(WM_CAP_DRIVER_CONNECT, 0));
    f.Send(WM_CAP_SET_PREVIEWRATE, 1);
    ASSERT_TRUE(f.Send(WM_CAP_SET_PREVIEW, TRUE));
    ASSERT_TRUE(PumpUntil([&] { return !f.seen.errors.empty(); }));
    EXPECT_EQ(f.seen.errors[0], "Video capture device Flaky stopped: No such device");
    EXPECT_LE(f.seen.frames.size(), 2u);
    // Grabbing now reports again rather than waiting for good.
    EXPECT_FALSE(f.Send(WM_CAP_GRAB_FRAME));
    EXPECT_GE(f.seen.errors.size(), 2u);
}

// --- dialogs through the hook -------------------------------------------------

TEST(CaptureWindow, DriverDialogsAnsweredByTheHook)
{
    SetDevices("Replay=" + ReplayFile("y4m422"));
    CapFixture f;
    ASSERT_TRUE(f.Send(WM_CAP_DRIVER_CONNECT, 0));
    std::vector<QnCapDialogRequest> asked;
    QnCapDialogHook old = QnCapSetDialogHook([&](QnCapDialogRequest& r) {
        asked.push_back(r);
        if (r.kind == "source")
            r.value = 200;
        return 0;
    });
    EXPECT_TRUE(f.Send(WM_CAP_DLG_VIDEOSOURCE));
    EXPECT_TRUE(f.Send(WM_CAP_DLG_VIDEOFORMAT));
    EXPECT_TRUE(f.Send(WM_CAP_DLG_VIDEOCOMPRESSION));
    EXPECT_FALSE(f.Send(WM_CAP_DLG_VIDEODISPLAY));
    QnCapSetDialogHook(old);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].choices, std::vector<std::string>{"Brightness=128"});
    EXPECT_EQ(asked[1].choices, std::vector<std::string>{"YUY2 64x48"});
    EXPECT_EQ(asked[2].choices, std::vector<std::string>{"Full Frames (Uncompressed)"});
    // The brightness reached the device: luma up by 72 where it had room.
    ASSERT_TRUE(f.Send(WM_CAP_GRAB_FRAME));
    const auto bright = f.seen.frames.back();
    QnCapSetDialogHook([](QnCapDialogRequest& r) {
        r.value = 128;
        return 0;
    });
    f.Send(WM_CAP_DLG_VIDEOSOURCE);
    QnCapSetDialogHook(old);
    ASSERT_TRUE(f.Send(WM_CAP_GRAB_FRAME));
    const auto plain = f.seen.frames.back();
    ASSERT_EQ(bright.size(), plain.size());
    EXPECT_EQ(bright[0], std::min(255, plain[0] + 72));
}

// --- files ---------------------------------------------------------------------

TEST(CaptureWindow, SavedDibAndSequenceFileReadByOtherTools)
{
    const std::string file = ReplayFile("y4m422", 64, 48, 6, 60);
    SetDevices("Replay=" + file);
    CapFixture f;
    ASSERT_TRUE(f.Send(WM_CAP_DRIVER_CONNECT, 0));
    ASSERT_TRUE(f.Ask24());
    const std::string bmp = qncaptest::TempDir() + "/grab.bmp";
    EXPECT_FALSE(f.Send(WM_CAP_FILE_SAVEDIB, 0, reinterpret_cast<LPARAM>(bmp.c_str())));  // nothing grabbed yet
    ASSERT_TRUE(f.Send(WM_CAP_GRAB_FRAME));
    ASSERT_TRUE(f.Send(WM_CAP_FILE_SAVEDIB, 0, reinterpret_cast<LPARAM>(bmp.c_str())));
    EXPECT_EQ(qncaptest::Run("identify -format '%m %wx%h' '" + bmp + "'"), "BMP3 64x48");
    // ImageMagick's pixel equals the frame's first pixel (bottom-left).
    const auto& px = f.seen.frames[0];
    char want[64];
    std::snprintf(want, sizeof want, "%d,%d,%d", px[2], px[1], px[0]);
    EXPECT_EQ(qncaptest::Run("convert '" + bmp + "' -format '%[fx:int(255*p{0,47}.r)],%[fx:int(255*p{0,47}.g)],"
                             "%[fx:int(255*p{0,47}.b)]' info:"),
              want);

    // The same image as CF_DIB on the clipboard.
    ASSERT_TRUE(f.Send(WM_CAP_EDIT_COPY));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE block = ::GetClipboardData(CF_DIB);
    ASSERT_NE(block, nullptr);
    const auto* clip = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(block));
    EXPECT_EQ(clip->biWidth, 64);
    EXPECT_EQ(clip->biHeight, 48);
    EXPECT_EQ(clip->biBitCount, 24);
    EXPECT_EQ(0, std::memcmp(clip + 1, px.data(), px.size()));
    ::GlobalUnlock(block);
    ::CloseClipboard();

    const std::string avi = qncaptest::TempDir() + "/sequence.avi";
    ASSERT_TRUE(f.Send(WM_CAP_FILE_SET_CAPTURE_FILE, 0, reinterpret_cast<LPARAM>(avi.c_str())));
    ASSERT_TRUE(f.Send(WM_CAP_SEQUENCE));
    CAPSTATUS s{};
    ASSERT_TRUE(PumpUntil([&] {
        f.Send(WM_CAP_GET_STATUS, sizeof s, reinterpret_cast<LPARAM>(&s));
        return s.dwCurrentVideoFrame >= 7;
    }));
    ASSERT_TRUE(f.Send(WM_CAP_STOP));
    f.Send(WM_CAP_GET_STATUS, sizeof s, reinterpret_cast<LPARAM>(&s));
    EXPECT_FALSE(s.fCapturingNow);
    const std::string counted = qncaptest::Run(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height,codec_name "
        "-of csv=p=0 '" + avi + "'");
    EXPECT_EQ(counted, "rawvideo,64,48," + std::to_string(s.dwCurrentVideoFrame) + "\n");
    // Our own AVI reader counts the same frames.
    AVIFileInit();
    PAVIFILE aviFile = nullptr;
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileOpen(&aviFile, avi.c_str(), OF_READ, nullptr), 0);
    ASSERT_EQ(AVIFileGetStream(aviFile, &video, streamtypeVIDEO, 0), 0);
    EXPECT_EQ(AVIStreamLength(video), static_cast<LONG>(s.dwCurrentVideoFrame));
    AVIStreamRelease(video);
    AVIFileRelease(aviFile);
    AVIFileExit();

    // The sequence without a file hands frames to the stream callback.
    ASSERT_TRUE(f.Send(WM_CAP_SEQUENCE_NOFILE));
    ASSERT_TRUE(PumpUntil([&] { return f.seen.streamed >= 3; }));
    EXPECT_TRUE(f.Send(WM_CAP_ABORT));

    char mci[255] = "x";
    EXPECT_FALSE(f.Send(WM_CAP_GET_MCI_DEVICE, sizeof mci, reinterpret_cast<LPARAM>(mci)));
    EXPECT_STREQ(mci, "");
}

// A grabbed picture or a capture saved over the user's file: its mode and
// links stay, and one whose writes fail leaves the old file whole. While a
// capture runs the old file is still there, so a program that dies
// mid-capture loses nothing.
TEST(CaptureWindow, SavedFilesKeepTheUsersFileAsItWasOrWhole)
{
    SetDevices("Replay=" + ReplayFile("y4m422", 64, 48, 6, 60));
    CapFixture f;
    ASSERT_TRUE(f.Send(WM_CAP_DRIVER_CONNECT, 0));
    ASSERT_TRUE(f.Ask24());
    ASSERT_TRUE(f.Send(WM_CAP_GRAB_FRAME));
    const std::string dir = qncaptest::TempDir() + "/users-files";
    std::filesystem::create_directories(dir);

    qntest::ExpectSavesKeepTheUsersFile(dir, "grab.bmp", 1000, [&](const std::string& path) {
        return f.Send(WM_CAP_FILE_SAVEDIB, 0, reinterpret_cast<LPARAM>(path.c_str())) != FALSE;
    });

    auto capture = [&](const std::string& path) {
        const std::string before = qntest::FileText(path);
        if (!f.Send(WM_CAP_FILE_SET_CAPTURE_FILE, 0, reinterpret_cast<LPARAM>(path.c_str())) ||
            !f.Send(WM_CAP_SEQUENCE))
            return false;
        CAPSTATUS s{};
        EXPECT_TRUE(PumpUntil([&] {
            f.Send(WM_CAP_GET_STATUS, sizeof s, reinterpret_cast<LPARAM>(&s));
            return s.dwCurrentVideoFrame >= 3;
        }));
        EXPECT_EQ(qntest::FileText(path), before);
        return f.Send(WM_CAP_STOP) != FALSE;
    };
    qntest::ExpectSavesKeepTheUsersFile(dir, "capture.avi", 1000, capture, [](const std::string& path) {
        AVIFileInit();
        PAVIFILE file = nullptr;
        PAVISTREAM video = nullptr;
        ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), 0);
        ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), 0);
        EXPECT_GE(AVIStreamLength(video), 3);
        AVIStreamRelease(video);
        AVIFileRelease(file);
        AVIFileExit();
    });
}

} // namespace
