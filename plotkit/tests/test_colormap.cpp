// The colour map: colour indexes from values, the cell layout and drawing.
#include "ColorMapGraph.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One automatic-range case: the values for Create, the colours expected for them, and the range
// that must be found.
struct ColorCase {
    const char* name;
    std::vector<double> values;
    std::vector<COLORREF> colors;
    double min;
    double max;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.name;
}

class ColorMapColors : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorMapColors, AutomaticRange) {
    const ColorCase& c = GetParam();
    CColorMapGraph g;
    // ASSERT stops the case if Create fails, before the getters read an unfilled map.
    ASSERT_TRUE(g.Create(static_cast<int>(c.values.size()), c.values.data()));
    EXPECT_EQ(g.GetMin(), c.min);
    EXPECT_EQ(g.GetMax(), c.max);
    for (size_t i = 0; i < c.colors.size(); ++i)
        EXPECT_EQ(g.GetColor(static_cast<int>(i)), c.colors[i]) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(
    ColorMap, ColorMapColors,
    testing::Values(
        // Indexes 0, 127, 255: entry i is (255 - i) << 16.
        ColorCase{"blue_mid_black", {0.0, 5.0, 10.0}, {0xFF0000, 0x800000, 0x000000}, 0.0, 10.0},
        // The largest value is black even when every value is negative.
        ColorCase{"all_negative_largest_black", {-4.0, -2.0, -3.0}, {0xFF0000, 0x000000, 0x800000}, -4.0, -2.0},
        // 0.1 .. 0.3: (max - min) * (255 / (max - min)) rounds below 255.
        ColorCase{"largest_black_despite_rounding", {0.1, 0.3}, {0xFF0000, 0x000000}, 0.1, 0.3},
        // A constant row has an empty range: every cell takes the first colour.
        ColorCase{"constant", {3.0, 3.0}, {0xFF0000, 0xFF0000}, 3.0, 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorMap, ValuesOutsideTheRangeTakeTheNearerEnd) {
    // Four cells without data; SetRange(0, 10) makes the index scale 255 / 10 = 25.5.
    CColorMapGraph g(4);
    g.SetRange(0.0, 10.0);
    g.SetData(0, -50.0);
    // A value above max is expected to take index 255 (black), and NaN index 0, like the value
    // below min.
    g.SetData(1, 1e300);
    g.SetData(2, std::numeric_limits<double>::quiet_NaN());
    g.SetData(3, 2.0);  // trunc(2 * 25.5) = 51
    // Index 4 is one past the last cell, so it and -1 change nothing.
    g.SetData(4, 10.0); // ignored
    g.SetData(-1, 10.0);
    EXPECT_EQ(g.GetColor(0), 0xFF0000u);
    EXPECT_EQ(g.GetColor(1), 0u);
    EXPECT_EQ(g.GetColor(2), 0xFF0000u);
    EXPECT_EQ(g.GetColor(3), static_cast<COLORREF>(255 - 51) << 16);

    // SetRange recomputes every index from the stored values.
    g.SetRange(-100.0, 0.0);
    EXPECT_EQ(g.GetColor(0), static_cast<COLORREF>(255 - 127) << 16); // trunc(50 * 2.55)
    // Value 2 now lies above max 0, so it takes index 255, black.
    EXPECT_EQ(g.GetColor(3), 0u);
}

TEST(ColorMap, CellLayoutLeavesTheTruncatedStrip) {
    // 100 / 3 = 33 pixels per cell, so the cells end at 99 and the last column belongs to none.
    CColorMapGraph g(3);
    g.SetDrawingRect(CRect(0, 0, 100, 20), 1);
    EXPECT_EQ(g.GetCell(0), CRect(0, 0, 33, 20));
    EXPECT_EQ(g.GetCell(1), CRect(33, 0, 66, 20));
    EXPECT_EQ(g.GetCell(2), CRect(66, 0, 99, 20));

    // With 0 the cells stack down the height instead: 100 / 3 = 33 rows each from top 10.
    g.SetDrawingRect(CRect(5, 10, 25, 110), 0);
    EXPECT_EQ(g.GetCell(0), CRect(5, 10, 25, 43));
    EXPECT_EQ(g.GetCell(2), CRect(5, 76, 25, 109));
    // An index past the cells gives an empty rectangle.
    EXPECT_EQ(g.GetCell(3), CRect());
}

TEST(ColorMap, EmptyMapLaysOutAndDrawsNothing) {
    CColorMapGraph g;
    g.SetDrawingRect(CRect(0, 0, 10, 10), 1);
    // Zero values, a layout of no cells and equal range ends must all pass without touching a
    // pixel.
    g.Create(0, nullptr);
    g.SetRange(1.0, 1.0);
    Canvas canvas(10, 10);
    g.Draw(canvas.dc());
    EXPECT_EQ(canvas.Count(kUntouched), 100);
}

TEST(ColorMap, DrawFillsCellsAndKeepsTheBrush) {
    const double values[] = {0.0, 5.0, 10.0};
    CColorMapGraph g;
    g.Create(3, values);
    g.SetDrawingRect(CRect(0, 0, 100, 20), 1);
    Canvas canvas(100, 20);
    const DcState before(canvas.dc());
    g.Draw(canvas.dc());
    EXPECT_EQ(DcState(canvas.dc()), before);
    // The cell centres show indexes 0, 127 and 255.
    EXPECT_EQ(canvas.At(16, 10), 0xFF0000u);
    EXPECT_EQ(canvas.At(50, 10), 0x800000u);
    EXPECT_EQ(canvas.At(80, 10), 0u);
    // Outlined with the context's pen (black by default).
    EXPECT_EQ(canvas.At(0, 0), kBlack);
    // Column 32 is the first cell's right outline, one left of its right coordinate 33.
    EXPECT_EQ(canvas.At(32, 10), kBlack);
    // The strip left by truncation is never painted: all 20 pixels of column 99.
    EXPECT_EQ(canvas.Count(kUntouched, 99, 0, 100, 20), 20);
}

TEST(ColorMap, EllipsesLeaveTheCorners) {
    const double values[] = {0.0, 10.0};
    CColorMapGraph g;
    g.Create(2, values);
    g.SetDrawingRect(CRect(0, 0, 40, 20), 1);
    g.SetDrawAsEllipse();
    Canvas canvas(40, 20);
    g.Draw(canvas.dc());
    EXPECT_EQ(canvas.At(10, 10), 0xFF0000u);
    // Two 20-pixel cells; an ellipse leaves the corners of each cell's box untouched.
    EXPECT_EQ(canvas.At(0, 0), kUntouched);
    EXPECT_EQ(canvas.At(20, 0), kUntouched);
    g.SetDrawAsRect();
    g.Draw(canvas.dc());
    // Back to rectangles, the corner gets the outline again.
    EXPECT_EQ(canvas.At(0, 0), kBlack);
}

} // namespace
