// Line, histogram and area graphs drawn into a memory DC: the pixels that
// decide whether a graph is right (its line, a bar's top, the fill, the
// background around it).
#include "PlotKit.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kFill = 0xC80000;

struct Pixel {
    int x;
    int y;
    COLORREF color;
};

struct GraphCase {
    const char* name;
    std::function<std::unique_ptr<C2dGraph>()> make;
    std::vector<Pixel> pixels;
};

void PrintTo(const GraphCase& c, std::ostream* os) {
    *os << c.name;
}

class GraphPixels : public testing::TestWithParam<GraphCase> {};

TEST_P(GraphPixels, DecisivePixels) {
    Canvas canvas(50, 30);
    std::unique_ptr<C2dGraph> graph = GetParam().make();
    const DcState before(canvas.dc());
    graph->Draw(canvas.dc());
    EXPECT_EQ(DcState(canvas.dc()), before);
    for (const Pixel& p : GetParam().pixels)
        EXPECT_EQ(canvas.At(p.x, p.y), p.color) << "at (" << p.x << ", " << p.y << ")";
}

// Data 0, 10, 20, 10 in (0, 0, 40, 20): xScale 10, yScale 1, so the points
// are (0, 20), (10, 10), (20, 0), (30, 10).
std::unique_ptr<C2dGraph> Line(int style) {
    auto g = std::make_unique<CLineGraph>();
    const int data[] = {0, 10, 20, 10};
    g->SetLineColor(kRed);
    g->SetLineStyle(style);
    g->Create(4, CRect(0, 0, 40, 20), data);
    return g;
}

// Data 0, 10, 20 in (0, 0, 30, 20): points (0, 20), (10, 10), (20, 0); the
// value-0 row is 20.
std::unique_ptr<C2dGraph> Histogram() {
    auto g = std::make_unique<CHistogramGraph>();
    const int data[] = {0, 10, 20};
    g->SetBkColor(kBlack);
    g->m_lineColor = kGreen;
    g->Create(3, CRect(0, 0, 30, 20), data);
    return g;
}

std::unique_ptr<C2dGraph> Area(bool withPoints) {
    auto g = std::make_unique<CAreaGraph>();
    const int data[] = {0, 10, 20};
    g->SetLineColor(kRed);
    if (withPoints)
        g->Create(3, CRect(0, 0, 30, 20), data);
    else
        g->Create(CRect(0, 0, 30, 20));
    return g;
}

// The range 1..3 puts the value-0 row below the rectangle: the bars and the
// area reach down to it.
std::unique_ptr<C2dGraph> HistogramAboveZero() {
    auto g = std::make_unique<CHistogramGraph>();
    const double data[] = {1.0, 3.0};
    g->m_lineColor = kBlue;
    g->Create(2, CRect(0, 0, 20, 10), data); // yScale 5: zero row 15
    return g;
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, GraphPixels,
    testing::Values(
        GraphCase{"line_vertices_and_end",
                  [] { return Line(PS_SOLID); },
                  {{0, 20, kRed},
                   {5, 15, kRed},
                   {10, 10, kRed},
                   {15, 5, kRed},
                   {20, 0, kRed},
                   {29, 9, kRed},
                   {30, 10, kWhite}, // the last point is a polyline's end pixel
                   {5, 5, kWhite},
                   {39, 19, kWhite},
                   {40, 0, kUntouched},
                   {45, 25, kUntouched}}},
        GraphCase{"line_dashed_gap",
                  [] { return Line(PS_DASH); },
                  // 18 on, 6 off from (0, 20): the 19th to 24th pixels of
                  // the first diagonal and the second are a gap, drawn in
                  // the (opaque) white background.
                  {{0, 20, kRed},
                   {9, 11, kRed},
                   {17, 3, kRed},
                   {18, 2, kWhite},
                   {23, 3, kWhite},
                   {24, 4, kRed}}},
        GraphCase{"histogram_bar_tops",
                  Histogram,
                  {{10, 20, kGreen}, // bars start on the value-0 row
                   {10, 11, kGreen},
                   {10, 10, kBlack}, // the point itself is the line's end
                   {20, 1, kGreen},
                   {20, 0, kBlack},
                   {0, 20, kUntouched}, // a zero bar has no pixels
                   {5, 5, kBlack},
                   {11, 15, kBlack}}},
        GraphCase{
            "histogram_zero_row_below_range",
            HistogramAboveZero,
            {{0, 15, kBlue}, {0, 11, kBlue}, {0, 10, kUntouched}, {10, 1, kBlue}, {10, 0, kWhite}}},
        GraphCase{"area_fill_and_outline",
                  [] { return Area(true); },
                  {{15, 15, kFill},
                   {12, 12, kFill},
                   {10, 10, kRed},
                   {20, 10, kRed}, // the closing edge down from the last point
                   {5, 5, kWhite},
                   {25, 10, kWhite},
                   {17, 1, kWhite}}},
        GraphCase{"area_without_points_draws_background_only",
                  [] { return Area(false); },
                  {{0, 0, kWhite},
                   {15, 15, kWhite},
                   {29, 19, kWhite},
                   {30, 19, kUntouched},
                   {29, 20, kUntouched}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AreaGraph, WithoutPointsTouchesOnlyTheRectangle) {
    Canvas canvas(50, 30);
    CAreaGraph g;
    g.Create(CRect(0, 0, 30, 20));
    g.Draw(canvas.dc());
    EXPECT_EQ(canvas.Count(kWhite), 30 * 20);
    EXPECT_EQ(canvas.Count(kUntouched), 50 * 30 - 30 * 20);
}

// The owners redraw a histogram in three bands of one rectangle by moving
// the drawing rectangle without rescaling and setting new data.
TEST(HistogramGraph, ThreeBandsAsTheHistogramViewsDrawThem) {
    Canvas canvas(12, 99);
    CHistogramGraph g;
    std::vector<int> red(4, 0), green(4, 0), blue(4, 0);
    red[1] = 8;
    green[2] = 5;
    blue[3] = 1;
    const int h = 99 / 3;
    CRect band(0, 0, 12, h);
    g.SetBkColor(kBlack);
    g.m_lineColor = kRed;
    g.Create(4, band, red.data());
    g.Draw(canvas.dc());
    band.OffsetRect(0, h);
    g.SetDrawingRect(band, false);
    g.m_lineColor = kGreen;
    g.SetData(green.data(), 4, true);
    g.Draw(canvas.dc());
    band.OffsetRect(0, h);
    g.SetDrawingRect(band, false);
    g.m_lineColor = kBlue;
    g.SetData(blue.data(), 4, true);
    g.Draw(canvas.dc());

    // Each band is scaled to its own channel: the tallest bar of each spans
    // the band from its bottom edge (the next band's top) up to row top + 1.
    EXPECT_EQ(canvas.At(3, 1), kRed);
    EXPECT_EQ(canvas.At(3, 0), kBlack);
    EXPECT_EQ(canvas.At(6, h + 1), kGreen);
    EXPECT_EQ(canvas.At(6, h), kBlack);
    EXPECT_EQ(canvas.At(9, 2 * h + 1), kBlue);
    EXPECT_EQ(canvas.At(9, 3 * h - 1), kBlue);
    EXPECT_EQ(canvas.At(9, 2 * h), kBlack);
    // A bar's first pixel on the next band's top is erased by that band.
    EXPECT_EQ(canvas.Count(kRed), h - 1);
    EXPECT_EQ(canvas.Count(kGreen), h - 1);
    EXPECT_EQ(canvas.Count(kBlue), h - 1);
}

// A histogram of more bins than its rectangle has columns: every bin keeps
// its bar, so each column shows the tallest of the bins it covers, whatever
// their order. 256 bins of scattered counts with two lone peaks, into boxes
// from a third as wide down to 3 columns.
TEST(HistogramGraph, NarrowBoxColumnsShowTheTallestOfTheirBins) {
    std::vector<int> data(256);
    unsigned seed = 12345;
    for (int& v : data) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int>((seed >> 16) % 1000);
    }
    data[100] = 5000;
    data[37] = 3000;
    const int low = *std::min_element(data.begin(), data.end());
    for (int width : {85, 40, 17, 3}) {
        SCOPED_TRACE(width);
        Canvas canvas(width + 4, 60);
        CHistogramGraph g;
        g.SetBkColor(kBlack);
        g.m_lineColor = kRed;
        g.Create(256, CRect(0, 0, width, 50), data.data());
        g.Draw(canvas.dc());
        for (int x = 0; x < width; ++x) {
            int tallest = low;
            for (int i = 0; i < 256; ++i)
                if (i * width / 256 == x)
                    tallest = std::max(tallest, data[i]);
            int top = -1;
            for (int y = 0; y < 60 && top < 0; ++y)
                if (canvas.At(x, y) == kRed)
                    top = y;
            // A bar ends one row below its point, as LineTo leaves its end.
            const int point = static_cast<int>((5000.0 - tallest) * 50.0 / (5000 - low));
            EXPECT_EQ(top, point + 1) << "column " << x;
        }
    }
}

} // namespace
