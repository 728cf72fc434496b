// Graphs hold no shared state: two threads, each with its own graph and
// memory DC, draw the same picture a single thread draws.
#include "PlotKit.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<COLORREF> DrawTrace(int rounds) {
    CSlidingLineGraph g;
    g.Create(0.0, 100.0, CRect(0, 0, 60, 40), 30);
    g.SetBkColor(kBlack);
    g.SetLineColor(kGreen);
    g.SetDrawMinMax(true);
    Canvas canvas(60, 40);
    for (int i = 0; i < rounds; ++i) {
        g.AddData((i * 37) % 101);
        g.Draw(canvas.dc());
    }
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            pixels.push_back(canvas.At(x, y));
    return pixels;
}

TEST(PlotKitThreads, IndependentGraphsDrawOnTheirOwnThreads) {
    const std::vector<COLORREF> expected = DrawTrace(40);
    std::vector<COLORREF> a, b;
    std::thread ta([&] { a = DrawTrace(40); });
    std::thread tb([&] { b = DrawTrace(40); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
}

} // namespace
