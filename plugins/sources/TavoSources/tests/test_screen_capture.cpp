// The screen-capture node on a real X screen: the test starts its own Xvfb
// (1024x768, 24 and then 16 bits a pixel), sets the root window to a known
// picture and shows a window with another known picture at a known place
// (ImageMagick), runs a child copy of itself on that display, and the child,
// once the window shows, compares the node's frames of rectangles across the
// window's corner, grabbed on the GUI thread and on node threads, with
// `import -window root -crop` of the same rectangles (small ones and ones
// large enough to be copied in bands). A 16-bit screen's copy comes out
// 24-bit as "ScrCap.jpg".
#include "QnCadScreenCapture.h"
#include "movie_files.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kChild[] = "QN_SCREEN_CAPTURE_CHILD";
const char kWindowPicture[] = "QN_SCREEN_CAPTURE_WINDOW_PICTURE";
// The window's place and size; the captured rectangle overlaps its corner.
const int kWindowX = 200, kWindowY = 150, kWindowW = 120, kWindowH = 80;

// A program shown on the display until the destructor ends it.
struct Shown {
    pid_t pid = -1;
    Shown(const std::string& display, std::vector<std::string> args)
    {
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Shown()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The screen's own bits of 8-bit blue, green, red bytes on a 16-bit (5-6-5)
// screen: widening 5 or 6 bits to 8 may round (ours) or truncate (import).
void KeepScreenBits(std::string& bgr, bool sixteen)
{
    if (!sixteen)
        return;
    for (size_t i = 0; i < bgr.size(); ++i)
        bgr[i] = static_cast<char>(static_cast<unsigned char>(bgr[i]) >> (i % 3 == 1 ? 2 : 3));
}

std::string ImportBgr(int x, int y, int w, int h)
{
    return qntest::RunCommand("import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                              std::to_string(x) + "+" + std::to_string(y) + " -depth 8 bgr:- 2>/dev/null");
}

// A running Xvfb, ended by the destructor. The server may write its display
// number in more than one piece, and dies when a write finds the pipe
// closed: the number is read up to its newline and the pipe stays open for
// the server's whole life.
struct Xvfb {
    pid_t pid = -1;
    int readEnd = -1;
    std::string display;
    explicit Xvfb(const char* screen)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        readEnd = fds[0];
        std::string number;
        char c;
        while (read(readEnd, &c, 1) == 1 && c != '\n')
            number += c;
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            display = ":" + number;
    }
    ~Xvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (readEnd >= 0)
            close(readEnd);
    }
};

std::string Bits(CDib* dib)
{
    LPBITMAPINFOHEADER h = dib->Lock();
    const int row = (dib->Width() * h->biBitCount / 8 + 3) & ~3;
    return std::string(FindDIBBits(h), static_cast<size_t>(row) * dib->Height());
}

TEST(ScreenCaptureX11, FrameEqualsImportOfTheSameRectangle)
{
    const int x = 150, y = 120, w = 120, h = 80;
    if (const char* depth = std::getenv(kChild)) {
        const bool sixteen = std::string(depth) == "16";
        // The window is mapped and drawn some time after it was started:
        // wait until the screen shows its picture at its place.
        const char* picturePath = std::getenv(kWindowPicture);
        ASSERT_NE(picturePath, nullptr);
        std::string picture = qntest::RunCommand(std::string("convert '") + picturePath + "' -depth 8 bgr:-");
        ASSERT_EQ(picture.size(), static_cast<size_t>(kWindowW) * kWindowH * 3);
        KeepScreenBits(picture, sixteen);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string shown;
        do {
            shown = ImportBgr(kWindowX, kWindowY, kWindowW, kWindowH);
            KeepScreenBits(shown, sixteen);
        } while (shown != picture && std::chrono::steady_clock::now() < deadline);
        ASSERT_TRUE(shown == picture) << "the window never showed its picture at its place";

        // Rectangles with and without row padding, from the GUI thread and
        // from a node thread as QnCAD runs the node (the first copy of a
        // node thread may hop to the GUI thread, later ones need not); the
        // whole screen and nearly all of it are large enough to be stored
        // past the cache.
        struct Area {
            int x, y, w, h;
        };
        for (const Area a : {Area{x, y, w, h}, Area{x - 3, y - 2, w + 1, h + 1}, Area{0, 0, 640, 480},
                             Area{1, 3, 637, 475}, Area{0, 0, 1024, 768}, Area{1, 2, 1021, 765}})
            for (const bool onNodeThread : {false, true, true}) {
                SCOPED_TRACE(std::to_string(a.w) + "x" + std::to_string(a.h) +
                             (onNodeThread ? " on a node thread" : " on the GUI thread"));
                CNodeCycle<CQnCadScreenCapture> node;
                node.CaptureRect().SetRect(a.x, a.y, a.x + a.w, a.y + a.h);
                bool produced = false;
                if (onNodeThread) {
                    std::atomic<bool> done{false};
                    std::thread worker([&] {
                        produced = node.ProcessCode();
                        done = true;
                    });
                    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
                    worker.join();
                } else {
                    produced = node.ProcessCode();
                }
                ASSERT_TRUE(produced);
                std::unique_ptr<CDib> got(node.Take(0));
                ASSERT_NE(got, nullptr);
                ASSERT_EQ(got->Width(), a.w);
                ASSERT_EQ(got->Height(), a.h);
                ASSERT_EQ(got->m_lpbi->biBitCount, 24);
                // The header a fresh 24-bit image of that size has.
                CDib fresh;
                ASSERT_TRUE(fresh.Create24Bits(a.w, a.h));
                EXPECT_EQ(std::memcmp(got->m_lpbi, fresh.m_lpbi, sizeof(BITMAPINFOHEADER)), 0);
                // Only a shallow screen's copy is converted (and named).
                EXPECT_EQ(std::string(got->m_fileName), sixteen ? "ScrCap.jpg" : "");
                std::string rgb = ImportBgr(a.x, a.y, a.w, a.h);
                ASSERT_EQ(rgb.size(), static_cast<size_t>(a.w) * a.h * 3);
                KeepScreenBits(rgb, sixteen);
                const int row = (a.w * 3 + 3) & ~3;
                // Row padding is zero.
                std::string want(static_cast<size_t>(row) * a.h, '\0');
                for (int r = 0; r < a.h; ++r)
                    want.replace(static_cast<size_t>(a.h - 1 - r) * row, a.w * 3, rgb, static_cast<size_t>(r) * a.w * 3,
                                 a.w * 3);
                std::string bits = Bits(got.get());
                for (int r = 0; r < a.h; ++r) {
                    std::string line = bits.substr(static_cast<size_t>(r) * row, a.w * 3);
                    KeepScreenBits(line, sixteen);
                    bits.replace(static_cast<size_t>(r) * row, a.w * 3, line);
                }
                EXPECT_TRUE(bits == want);
            }
        return;
    }
    const std::string picture = qntest::TempDir() + "/root.png";
    const std::string windowPicture = qntest::TempDir() + "/window.png";
    int status = 0;
    qntest::RunCommand("convert -seed 7 -size 1024x768 plasma: '" + picture + "'", &status);
    ASSERT_EQ(status, 0);
    qntest::RunCommand("convert -seed 9 -size " + std::to_string(kWindowW) + "x" + std::to_string(kWindowH) +
                           " plasma: -depth 8 '" + windowPicture + "'",
                       &status);
    ASSERT_EQ(status, 0);
    std::string self = qntest::RunCommand("readlink /proc/" + std::to_string(getpid()) + "/exe");
    while (!self.empty() && self.back() == '\n')
        self.pop_back();
    for (const char* depth : {"24", "16"}) {
        SCOPED_TRACE(std::string(depth) + "-bit screen");
        Xvfb server((std::string("1024x768x") + depth).c_str());
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        // display sets the root window's picture and then reports 1 here; the
        // picture is checked by import in the child instead.
        qntest::RunCommand("DISPLAY=" + server.display + " display -window root '" + picture + "' 2>&1");
        // No window manager: the window lies exactly where it asks to.
        Shown window(server.display, {"display", "-borderwidth", "0", "-geometry",
                                      "+" + std::to_string(kWindowX) + "+" + std::to_string(kWindowY), windowPicture});
        std::string out = qntest::RunCommand(std::string(kChild) + "=" + depth + " " + kWindowPicture + "='" +
                                                 windowPicture + "' DISPLAY=" + server.display +
                                                 " QT_QPA_PLATFORM=xcb '" + self +
                                                 "' --gtest_filter=ScreenCaptureX11.FrameEqualsImportOfTheSameRectangle 2>&1",
                                             &status);
        EXPECT_EQ(status, 0) << out;
    }
}

} // namespace
