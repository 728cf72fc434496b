// Scrolling graphs: values entering at one end, the texts, the peak, and
// what each variant draws.
#include "SlidingGraph.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kTextColor = 0x45F5FA;

// 100 points in (0, 0, 100, 50) over 0..100: point i sits at x = i, and a
// value v at row trunc((100 - v) / 2); the value 0 is on row 50.
class Sliding : public testing::Test {
protected:
    void SetUp() override { g.Create(0.0, 100.0, CRect(0, 0, 100, 50), 100); }

    std::vector<int> Rows() const {
        std::vector<int> rows;
        for (int i = 0; i < g.GetSize(); ++i)
            rows.push_back(g.GetPoint(i).y);
        return rows;
    }

    CSlidingLineGraph g;
};

TEST_F(Sliding, CreatePutsEveryPointAtZero) {
    EXPECT_EQ(g.GetSize(), 100);
    EXPECT_EQ(Rows(), std::vector<int>(100, 50));
    EXPECT_EQ(g.GetPoint(37).x, 37);
    EXPECT_STREQ(g.GetPeakText(), "");
    EXPECT_EQ(g.GetPeakPoint(), CPoint(0, 0));
}

TEST_F(Sliding, LeftOneValueEntersAtTheRight) {
    g.AddData(60.0);
    std::vector<int> expected(100, 50);
    expected[99] = 20;
    EXPECT_EQ(Rows(), expected);
    EXPECT_STREQ(g.GetValueText(), "60.00<--");
    EXPECT_EQ(g.GetPeakPoint(), CPoint(99, 20));
    EXPECT_STREQ(g.GetPeakText(), "60.000");
}

TEST_F(Sliding, LeftScrollAfterThreeValues) {
    g.AddData(60.0);
    g.AddData(20.0);
    g.AddData(100.0);
    std::vector<int> expected(100, 50);
    expected[97] = 20;
    expected[98] = 40;
    expected[99] = 0;
    EXPECT_EQ(Rows(), expected);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(g.GetPoint(i).x, i) << "x positions never move";
    EXPECT_EQ(g.GetPeakPoint(), CPoint(99, 0));
    EXPECT_STREQ(g.GetPeakText(), "100.000");

    // The peak is searched among the moved points too.
    g.AddData(0.0);
    EXPECT_EQ(g.GetPeakPoint(), CPoint(98, 0));
    EXPECT_STREQ(g.GetPeakText(), "100.000");
    EXPECT_STREQ(g.GetValueText(), "0.00<--");
}

TEST_F(Sliding, RightValuesEnterAtTheLeft) {
    g.SetSlideToRight();
    g.AddData(60.0);
    g.AddData(30.0);
    std::vector<int> expected(100, 50);
    expected[0] = 35;
    expected[1] = 20;
    EXPECT_EQ(Rows(), expected);
    EXPECT_STREQ(g.GetValueText(), "-->30.00");
    EXPECT_EQ(g.GetPeakPoint(), CPoint(1, 20));
    EXPECT_STREQ(g.GetPeakText(), "60.000");
}

TEST_F(Sliding, OutOfRangeShowsOverflowAndMovesNothing) {
    g.AddData(60.0);
    const std::vector<int> before = Rows();
    for (double v : {101.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        g.AddData(v);
        EXPECT_STREQ(g.GetValueText(), "OverFlow");
        EXPECT_EQ(Rows(), before);
        EXPECT_STREQ(g.GetPeakText(), "60.000");
        EXPECT_EQ(g.GetPeakPoint(), CPoint(99, 20));
    }
    g.AddData(100.0); // the ends belong to the range
    EXPECT_STREQ(g.GetValueText(), "100.00<--");
}

TEST(SlidingGraph, EmptyGraphAndEqualEnds) {
    CSlidingLineGraph g;
    g.AddData(1.0);
    EXPECT_STREQ(g.GetValueText(), "");

    testing::internal::CaptureStdout();
    g.Create(5.0, 5.0, CRect(0, 0, 10, 10), 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "C2dGraph::SetRange(double min, double max) error!! min == max\n");
    EXPECT_EQ(g.GetSize(), 4);
}

TEST(SlidingGraph, SetSlidingSizeAddsPointsAtTheOrigin) {
    CSlidingLineGraph g;
    g.Create(0.0, 10.0, CRect(5, 5, 15, 15), 2);
    g.SetSlidingSize(4);
    EXPECT_EQ(g.GetPoint(1), CPoint(10, 15));
    EXPECT_EQ(g.GetPoint(2), CPoint(0, 0));
    EXPECT_EQ(g.GetPoint(3), CPoint(0, 0));
    g.SetSlidingSize(1);
    EXPECT_EQ(g.GetSize(), 1);
}

// The texts are held in 50 characters; a huge range must not write past them.
TEST(SlidingGraph, TextsOfHugeValuesStayInTheirBuffers) {
    CSlidingLineGraph g;
    g.Create(0.0, 1e300, CRect(0, 0, 10, 10), 3);
    g.AddData(9e299);
    EXPECT_EQ(std::strlen(g.GetValueText()), 49u);
    EXPECT_EQ(std::strlen(g.GetPeakText()), 49u);
}

// A rectangle without height has no rows to turn back into a value.
TEST(SlidingGraph, ZeroHeightRectangleReadsThePeakAsMax) {
    CSlidingLineGraph g;
    g.Create(0.0, 10.0, CRect(0, 0, 10, 0), 5);
    g.AddData(3.0);
    EXPECT_STREQ(g.GetPeakText(), "10.000");
}

// After the rectangle grows (the owners resize their windows), old points
// keep their rows and new values use the new scale.
TEST(SlidingGraph, GrowingTheRectangleKeepsOldRows) {
    CSlidingLineGraph g;
    g.Create(0.0, 0.9, CRect(0, 0, 10, 10), 50);
    g.SetSlideToRight();
    g.SetDrawingRect(CRect(110, 0, 460, 150), true);
    EXPECT_EQ(g.GetPoint(0), CPoint(110, 10));
    EXPECT_EQ(g.GetPoint(49), CPoint(110 + 343, 10));
    g.AddData(0.45);
    EXPECT_EQ(g.GetPoint(0), CPoint(110, 75));
    EXPECT_EQ(g.GetPoint(1), CPoint(117, 10));
}

TEST_F(Sliding, DrawShowsTextsPeakLineAndTrace) {
    g.SetBkColor(kBlack);
    g.SetLineColor(kGreen);
    g.AddData(60.0);
    Canvas canvas(100, 60);
    const DcState before(canvas.dc());
    g.Draw(canvas.dc());
    EXPECT_EQ(DcState(canvas.dc()), before);

    // "60.00<--" from (15, 1); "60.000" from (40, 1).
    EXPECT_GT(canvas.Count(kTextColor, 15, 1, 40, 14), 10);
    EXPECT_GT(canvas.Count(kTextColor, 40, 1, 80, 14), 10);
    EXPECT_EQ(canvas.Count(kTextColor, 0, 0, 15, 60), 0);
    EXPECT_EQ(canvas.Count(kTextColor, 0, 14, 100, 60), 0);
    // The red line from (50, 10) towards the peak (99, 20), one pixel a
    // column, end excluded.
    EXPECT_EQ(canvas.At(50, 10), kRed);
    EXPECT_EQ(canvas.Count(kRed), 49);
    // The trace: flat on row 50 (outside the rectangle's last row), then up.
    EXPECT_EQ(canvas.At(0, 50), kGreen);
    EXPECT_EQ(canvas.At(97, 50), kGreen);
    EXPECT_EQ(canvas.At(99, 20), kBlack); // the end pixel of both lines
    EXPECT_EQ(canvas.At(30, 30), kBlack);
}

TEST_F(Sliding, DrawSlidingRightPutsTheValueTextLeft) {
    g.SetSlideToRight();
    g.SetBkColor(kBlack);
    g.AddData(60.0);
    Canvas canvas(100, 50);
    g.Draw(canvas.dc());
    // "-->60.00" from (1, 1); nothing right of the peak text.
    EXPECT_GT(canvas.Count(kTextColor, 1, 1, 40, 14), 10);
    EXPECT_EQ(canvas.Count(kTextColor, 80, 0, 100, 50), 0);
    // The peak (0, 20) is inside: the red line runs left from (50, 10).
    EXPECT_EQ(canvas.At(50, 10), kRed);
    EXPECT_EQ(canvas.Count(kRed), 50);
    EXPECT_EQ(canvas.Count(kRed, 51, 0, 100, 50), 0);
}

TEST(SlidingHistogram, BarsInGreenAfterTheTexts) {
    CSlidingHistogram g;
    g.Create(0.0, 100.0, CRect(0, 0, 10, 100), 10); // the value-0 row is 100
    g.AddData(50.0);
    Canvas canvas(10, 101);
    g.Draw(canvas.dc());
    EXPECT_EQ(canvas.At(9, 100), kGreen);
    EXPECT_EQ(canvas.At(9, 51), kGreen);
    EXPECT_EQ(canvas.At(9, 50), kWhite);
    EXPECT_EQ(canvas.At(8, 99), kWhite);
    EXPECT_EQ(canvas.Count(kGreen), 50);
}

TEST(SlidingAreaGraph, NothingAtAllWithoutPoints) {
    CSlidingAreaGraph g;
    g.Create(0.0, 10.0, CRect(0, 0, 20, 20), 0);
    Canvas canvas(30, 30);
    g.Draw(canvas.dc());
    EXPECT_EQ(canvas.Count(kUntouched), 30 * 30);
}

TEST(SlidingAreaGraph, FilledPolygonOverTheTexts) {
    CSlidingAreaGraph g;
    g.Create(0.0, 20.0, CRect(0, 0, 40, 20), 4); // xScale 10, yScale 1
    g.SetLineColor(kRed);
    g.AddData(20.0); // point 3 at (30, 0); the others at row 20
    Canvas canvas(40, 21);
    g.Draw(canvas.dc());
    EXPECT_EQ(canvas.At(25, 17), 0xC80000);
    EXPECT_EQ(canvas.At(30, 10), kRed); // the closing edge down from the last point
    EXPECT_EQ(canvas.At(10, 20), kRed); // the value-0 row
    EXPECT_EQ(canvas.At(35, 10), kWhite);
}

} // namespace
