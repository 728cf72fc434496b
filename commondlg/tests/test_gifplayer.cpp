// CAnimatedGifPlayer drawing into a headless window from its own thread.
#include "AnimatedGifPlayer.h"
#include "support/gif_tools.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

using giftest::Bytes;
using giftest::GifBuilder;
using dlgtest::PumpOnce;
using dlgtest::PumpUntil;

namespace {

const testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new dlgtest::GuiEnvironment("qncommondlg_gifplayer_tests"));

// A 4x4 screen whose frames cover only the left half: red, then blue.
Bytes HalfFrames()
{
    GifBuilder g("GIF89a", 4, 4, {0xFF, 0, 0, 0, 0, 0xFF});
    for (int colour : {0, 1}) {
        std::vector<std::pair<int, int>> codes{{2, 2}};
        for (int i = 0; i < 8; ++i)
            codes.emplace_back(colour, 2);
        codes.emplace_back(3, 2);
        // Codes 4.. would widen the codes; one clear before each code keeps
        // them all 2 bits wide.
        std::vector<std::pair<int, int>> flat;
        for (std::size_t i = 1; i + 1 < codes.size(); ++i) {
            flat.emplace_back(2, 2);
            flat.push_back(codes[i]);
        }
        flat.emplace_back(3, 2);
        g.Image(0, 0, 2, 4, 0, {}, 1, flat);
    }
    g.Trailer();
    return g.bytes;
}

class GifPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.CreateEx(0, nullptr, "Globe", WS_OVERLAPPEDWINDOW, CRect(0, 0, 80, 60),
                                  nullptr, 0));
        file = dir / "half.gif";
        giftest::WriteFile(file, HalfFrames());
    }
    COLORREF ViewPixel(int x, int y)
    {
        CClientDC dc(&view);
        return dc.GetPixel(x, y) & 0xFFFFFF;
    }
    giftest::TempDir dir;
    std::filesystem::path file;
    CWnd view;
};

TEST_F(GifPlayerTest, DrawsFramesStretchedOnGreyUntilStopped)
{
    CAnimatedGifPlayer player;
    player.SetViewWnd(&view);
    ASSERT_TRUE(player.SetFileName(file.c_str()));
    player.SetDuration(5);
    ASSERT_TRUE(player.Start());
    bool sawRed = false, sawBlue = false;
    ASSERT_TRUE(PumpUntil([&] {
        const COLORREF c = ViewPixel(10, 30);
        sawRed |= c == 0x0000FF;
        sawBlue |= c == 0xFF0000;
        return sawRed && sawBlue;
    }));
    EXPECT_TRUE(player.IsRunning());
    EXPECT_EQ(ViewPixel(70, 30), 0x808080u);
    player.Stop();
    EXPECT_FALSE(player.IsRunning());
    // Stopped means no more drawing into the view.
    CClientDC(&view).FillSolidRect(0, 0, 80, 60, 0x00FF00);
    PumpOnce();
    EXPECT_EQ(ViewPixel(10, 30), 0x00FF00u);
}

TEST_F(GifPlayerTest, WorkerFailuresGoToStandardError)
{
    struct Row {
        bool withView;
        const char* fileName;
        std::string expected;
    };
    const std::string missing = (dir / "earth.gif").string();
    const Row rows[] = {
        {false, file.c_str(), "CAnimatedGifPlayer::ThreadHandlerProc() m_pWndView == NULL\n"},
        {true, missing.c_str(), "CAnimatedGifPlayer::ThreadHandlerProc() fail to open file " + missing + "\n"},
    };
    for (const Row& r : rows) {
        CAnimatedGifPlayer player;
        if (r.withView)
            player.SetViewWnd(&view);
        player.SetFileName(r.fileName);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(player.Start());
        player.Stop();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.expected);
        EXPECT_FALSE(player.IsRunning());
    }
}

// Stop right after Start, before the worker has even opened the file, and
// a second Start while one runs: every Stop returns with the worker gone,
// and the destructor stops a player that is still running.
TEST_F(GifPlayerTest, StopAtAnyMomentWaitsForTheWorker)
{
    for (int i = 0; i < 30; ++i) {
        CAnimatedGifPlayer player;
        player.SetViewWnd(&view);
        player.SetFileName(file.c_str());
        player.SetDuration(1);
        ASSERT_TRUE(player.Start());
        if (i % 3 == 1) {
            ASSERT_TRUE(player.Start());
        }
        if (i % 3 != 2) {
            player.Stop();
            EXPECT_FALSE(player.IsRunning());
        }
    }
}

} // namespace
