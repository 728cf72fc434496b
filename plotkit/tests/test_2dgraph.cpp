// C2dGraph: ranges, point layout, the rescaling rectangle and the base Draw.
#include "2dGraph.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One automatic-range case: the data Create gets, and the min and max it must find.
struct AutoRangeCase {
    const char* name;
    std::vector<int> ints;       // used when not empty
    std::vector<double> doubles; // otherwise these
    double min;
    double max;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const AutoRangeCase& c, std::ostream* os) {
    *os << c.name;
}

class AutoRange : public testing::TestWithParam<AutoRangeCase> {};

TEST_P(AutoRange, WidensFromTheFixedStartValues) {
    const AutoRangeCase& c = GetParam();
    C2dGraph g;
    CRect r(0, 0, 100, 100);
    if (!c.ints.empty())
        g.Create(static_cast<int>(c.ints.size()), r, c.ints.data());
    else
        g.Create(static_cast<int>(c.doubles.size()), r, c.doubles.data());
    // The expected ends are data values or start values, never computed, so exact double
    // comparison holds.
    EXPECT_EQ(g.GetMin(), c.min);
    EXPECT_EQ(g.GetMax(), c.max);
}

// The cases pin the start values: an int min starts at 100000 and a double max at -100000, and
// data only push an end outward, as ints_above_start_min keeps 100000 and doubles_below_start_max
// keeps -100000.
INSTANTIATE_TEST_SUITE_P(
    C2dGraph, AutoRange,
    testing::Values(
        AutoRangeCase{"bytes", {0, 128, 255}, {}, 0.0, 255.0},
        AutoRangeCase{"doubles_below_start_max", {}, {-200000.0, -200000.0}, -200000.0, -100000.0},
        AutoRangeCase{"ints_above_start_min", {200000, 300000}, {}, 100000.0, 300000.0},
        // Doubles start min at a million, so these reach it.
        AutoRangeCase{"doubles_above_int_start", {}, {200000.0, 300000.0}, 200000.0, 300000.0},
        AutoRangeCase{"doubles", {}, {2.5, -0.5, 1.0}, -0.5, 2.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(C2dGraphLayout, BytesSpanTheRectangleTopToBottom) {
    std::vector<int> data(256);
    for (int i = 0; i < 256; ++i)
        data[i] = i;
    C2dGraph g;
    // 256 points over 256 columns give xScale 1; yScale is 100 / 255.
    g.Create(256, CRect(10, 20, 266, 120), data.data());
    // x = trunc(i * 256 / 256) + 10; y = trunc((255 - v) * 100 / 255) + 20.
    EXPECT_EQ(g.GetPoint(255), CPoint(265, 20));
    EXPECT_EQ(g.GetPoint(0), CPoint(10, 120));
    EXPECT_EQ(g.GetPoint(128), CPoint(138, 20 + 49)); // 127 * 0.392156... = 49.8
}

TEST(C2dGraphLayout, VerticalPlacesMaxOnTheLeftEdge) {
    C2dGraph g;
    g.SetViewVertically();
    const int data[] = {0, 5, 10, 3};
    g.Create(4, CRect(7, 3, 27, 43), data); // xScale 20 / 10, yScale 40 / 4
    // The expectations follow x = left + (max - v) * xScale and y = top + i * yScale, so v = 10 at
    // index 2 gives (7, 23) and v = 3 gives (7 + 14, 33).
    EXPECT_EQ(g.GetPoint(2), CPoint(7, 23));
    EXPECT_EQ(g.GetPoint(0), CPoint(27, 3));
    EXPECT_EQ(g.GetPoint(3), CPoint(7 + 14, 33));
    g.SetData(1, 10);
    EXPECT_EQ(g.GetPoint(1), CPoint(7, 13));
    // The int and double overloads of SetData place a value on the same pixel.
    g.SetData(1, 0.0);
    g.SetData(1, 10.0);
    EXPECT_EQ(g.GetPoint(1), CPoint(7, 13));
}

TEST(C2dGraphLayout, SetDataOutsideTheIndexesIsIgnored) {
    C2dGraph g;
    const double data[] = {1.0, 2.0};
    g.Create(2, CRect(0, 0, 10, 10), data);
    const CPoint p0 = g.GetPoint(0), p1 = g.GetPoint(1);
    // Indexes -1 and 2 are both outside a two-point graph, tried through both overloads.
    g.SetData(-1, 2.0);
    g.SetData(2, 2.0);
    g.SetData(2, 7);
    EXPECT_EQ(g.GetPoint(0), p0);
    EXPECT_EQ(g.GetPoint(1), p1);

    // SetData on a graph without points must not add one.
    C2dGraph empty;
    empty.SetData(0, 1.0);
    EXPECT_EQ(empty.GetSize(), 0);
}

struct RangeMessageCase {
    bool integer;
    const char* message;
};

void PrintTo(const RangeMessageCase& c, std::ostream* os) {
    *os << c.message;
}

class EqualRangeEnds : public testing::TestWithParam<RangeMessageCase> {};

TEST_P(EqualRangeEnds, PrintAndKeepTheOldRange) {
    C2dGraph g;
    const int data[] = {0, 10};
    g.Create(2, CRect(0, 0, 10, 10), data);
    const CPoint before = g.GetPoint(1);
    // SetRange reports equal ends on stdout, which gtest captures here.
    testing::internal::CaptureStdout();
    if (GetParam().integer)
        g.SetRange(5, 5);
    else
        g.SetRange(5.0, 5.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().message);
    EXPECT_EQ(g.GetMin(), 0.0);
    EXPECT_EQ(g.GetMax(), 10.0);
    // Rewriting the top value and getting the old point back shows the scales were kept too, not
    // only the reported ends.
    g.SetData(1, 10);
    EXPECT_EQ(g.GetPoint(1), before);
}

INSTANTIATE_TEST_SUITE_P(
    C2dGraph, EqualRangeEnds,
    testing::Values(RangeMessageCase{true,
                                     "C2dGraph::SetRange(int min, int max) error!! min == max\n"},
                    RangeMessageCase{
                        false, "C2dGraph::SetRange(double min, double max) error!! min == max\n"}));

TEST(C2dGraphLayout, SetRangeRescalesButDoesNotMovePoints) {
    C2dGraph g;
    const int data[] = {0, 10};
    g.Create(2, CRect(0, 0, 10, 10), data);
    // Points stay where they were until new data arrive: value 10 on a 0..20 range over height 10
    // then lands on row 5.
    g.SetRange(0, 20);
    EXPECT_EQ(g.GetPoint(1), CPoint(5, 0));
    g.SetData(1, 10);
    EXPECT_EQ(g.GetPoint(1), CPoint(5, 5));
}

// Constant data and an empty graph would divide by zero; every point must
// still land on a defined pixel.
TEST(C2dGraphGuards, ConstantDataAndNoPointsGiveDefinedPositions) {
    C2dGraph g;
    const double flat[] = {7.0, 7.0, 7.0};
    // With min equal to max the vertical scale has nothing to divide; the expected rows are 0, and
    // x still steps by 30 / 3 = 10.
    g.Create(3, CRect(0, 0, 30, 10), flat);
    EXPECT_EQ(g.GetMin(), 7.0);
    EXPECT_EQ(g.GetMax(), 7.0);
    EXPECT_EQ(g.GetPoint(0), CPoint(0, 0));
    EXPECT_EQ(g.GetPoint(2), CPoint(20, 0));

    C2dGraph none;
    // Every call here works on an empty point list.
    none.Create(CRect(0, 0, 30, 10));
    none.SetRange(0.0, 1.0);
    none.Scale();
    none.SetDrawingRect(CRect(0, 0, 5, 5), true);
    EXPECT_EQ(none.GetSize(), 0);

    // A null pointer resizes only; a negative count is no points.
    C2dGraph sized;
    sized.Create(3, CRect(0, 0, 30, 10), static_cast<const int*>(nullptr));
    EXPECT_EQ(sized.GetSize(), 0);
    // A null source with a count and rescale true gives that many points, all at the origin.
    sized.SetData(static_cast<const double*>(nullptr), 3, true);
    EXPECT_EQ(sized.GetSize(), 3);
    EXPECT_EQ(sized.GetPoint(2), CPoint(0, 0));
    sized.SetData(flat, -2, true);
    EXPECT_EQ(sized.GetSize(), 0);

    // Far outside the range, and not a number: the offsets stay bounded.
    C2dGraph wild;
    const double two[] = {0.0, 1.0};
    wild.Create(2, CRect(0, 0, 10, 10), two);
    // The expected rows are 32767 for -1e300, far below min, and 0 for NaN.
    wild.SetData(0, -1e300);
    wild.SetData(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(wild.GetPoint(0).y, 32767);
    EXPECT_EQ(wild.GetPoint(1).y, 0);
}

TEST(C2dGraphRect, RescaleRespreadsIndexesAndKeepsValueOffsets) {
    C2dGraph g;
    const int data[] = {0, 10};
    g.Create(2, CRect(0, 0, 10, 10), data); // (0, 10) and (5, 0)
    // Rescaling respreads x over the new width (20 / 2 = 10 per index) but keeps each row's
    // distance from the top: 10 becomes 50 + 10 = 60.
    g.SetDrawingRect(CRect(100, 50, 120, 70), true);
    EXPECT_EQ(g.GetPoint(0), CPoint(100, 60));
    EXPECT_EQ(g.GetPoint(1), CPoint(110, 50));
    // New data use the new scales: height 20 over a range of 10.
    g.SetData(0, 5);
    EXPECT_EQ(g.GetPoint(0), CPoint(100, 60));
    g.SetData(0, 0);
    // Value 0 now lies 10 * 2 = 20 rows below the top at 50.
    EXPECT_EQ(g.GetPoint(0), CPoint(100, 70));

    // Without rescale only the rectangle changes.
    g.SetDrawingRect(CRect(0, 0, 40, 40), false);
    EXPECT_EQ(g.GetPoint(1), CPoint(110, 50));
    EXPECT_EQ(g.GetDrawingRect(), CRect(0, 0, 40, 40));
}

TEST(C2dGraphRect, VerticalRescaleKeepsTheDistanceFromTheLeftEdge) {
    C2dGraph g;
    g.SetViewVertically();
    const int data[] = {0, 10};
    g.Create(2, CRect(0, 0, 10, 10), data); // (10, 0) and (0, 5)
    // Vertically the roles swap: y respreads at 40 / 2 = 20 per index, and x keeps its distance
    // from the left edge, 10 becoming 30 + 10 = 40.
    g.SetDrawingRect(CRect(30, 40, 50, 80), true);
    EXPECT_EQ(g.GetPoint(0), CPoint(40, 40));
    EXPECT_EQ(g.GetPoint(1), CPoint(30, 60));
}

TEST(C2dGraphDraw, ErasesTheRectangleOnlyWhenAsked) {
    Canvas canvas(30, 20);
    C2dGraph g;
    g.Create(CRect(5, 5, 25, 15));
    g.SetBkColor(kBlue);
    // Draw must leave the selected objects and text settings as it found them.
    const DcState before(canvas.dc());
    g.Draw(canvas.dc());
    EXPECT_EQ(DcState(canvas.dc()), before);
    // Only the 20 by 10 rectangle is painted, and all of it.
    EXPECT_EQ(canvas.Count(kBlue), 20 * 10);
    EXPECT_EQ(canvas.Count(kBlue, 5, 5, 25, 15), 20 * 10);

    Canvas untouched(30, 20);
    g.SetEraseBk(false);
    g.SetDrawMinMax(true); // printed only over an erased background
    g.Draw(untouched.dc());
    EXPECT_EQ(untouched.Count(kUntouched), 30 * 20);
}

TEST(C2dGraphDraw, MinMaxTextsSitAtTheRightEnds) {
    Canvas canvas(140, 100);
    C2dGraph g;
    const double data[] = {0.25, 9.5};
    g.Create(2, CRect(0, 0, 140, 100), data);
    g.SetBkColor(kBlack);
    g.SetDrawMinMax(true);
    const DcState before(canvas.dc());
    g.Draw(canvas.dc());
    EXPECT_EQ(DcState(canvas.dc()), before);
    // "9.50" from (110, 1) and "0.25" from (110, 84), in green, 11-pixel text.
    EXPECT_GT(canvas.Count(kGreen, 110, 1, 140, 16), 10);
    EXPECT_GT(canvas.Count(kGreen, 110, 84, 140, 100), 10);
    // No green outside the two text boxes: nothing else is printed in the text colour.
    EXPECT_EQ(canvas.Count(kGreen, 0, 0, 110, 100), 0);
    EXPECT_EQ(canvas.Count(kGreen, 110, 16, 140, 84), 0);
}

} // namespace
