/*
 * Checks the rectangle, point and colour helpers: hit testing that excludes the right and bottom
 * edges, normalising inverted rectangles, in-place edits through corner references, and intersect
 * and union that ignore empty input and zero the result when nothing is left.
 */
#include "qnmfc.h"

#include <gtest/gtest.h>

namespace {

TEST(CRectTest, PtInRectIsHalfOpen)
{
    // Covers x 10..29 and y 20..39, so (30,20) and (10,40) lie just outside on the excluded right
    // and bottom edges.
    const CRect r(10, 20, 30, 40);
    const struct {
        CPoint p;
        BOOL inside;
    } cases[] = {
        {CPoint(10, 20), TRUE},  {CPoint(29, 39), TRUE},  {CPoint(30, 20), FALSE},
        {CPoint(10, 40), FALSE}, {CPoint(9, 25), FALSE},  {CPoint(15, 19), FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.PtInRect(c.p), c.inside) << c.p.x << "," << c.p.y;
    // A zero-width rectangle contains no point, not even its own top-left corner.
    EXPECT_FALSE(CRect(5, 5, 5, 10).PtInRect(CPoint(5, 5)));
}

TEST(CRectTest, NormalizeSwapsInvertedSides)
{
    CRect r(30, 40, 10, 20);
    // Left 30 is past right 10, so the rectangle is empty and Width is 10 - 30 = -20.
    EXPECT_TRUE(r.IsRectEmpty());
    EXPECT_EQ(r.Width(), -20);
    r.NormalizeRect();
    EXPECT_EQ(r, CRect(10, 20, 30, 40));
    EXPECT_FALSE(r.IsRectEmpty());
}

TEST(CRectTest, InflateOffsetAndCorners)
{
    CRect r(10, 10, 20, 20);
    r.InflateRect(2, 3);
    EXPECT_EQ(r, CRect(8, 7, 22, 23));
    // The four sides shrink separately: 8+1, 7+1, 22-2, 23-2.
    r.DeflateRect(1, 1, 2, 2);
    EXPECT_EQ(r, CRect(9, 8, 20, 21));
    r.OffsetRect(-9, 2);
    EXPECT_EQ(r, CRect(0, 10, 11, 23));
    // TopLeft and BottomRight return references into the rectangle, so assigning through them
    // edits it.
    r.TopLeft() = CPoint(1, 2);
    r.BottomRight() += CSize(1, 1);
    EXPECT_EQ(r, CRect(1, 2, 12, 24));
    EXPECT_EQ(r.Size(), CSize(11, 22));
    // The centre truncates: (1+12)/2 = 6 and (2+24)/2 = 13.
    EXPECT_EQ(r.CenterPoint(), CPoint(6, 13));
}

TEST(CRectTest, IntersectAndUnionTreatEmptyRectanglesAsNothing)
{
    CRect out(1, 1, 2, 2);
    EXPECT_TRUE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 15, 15)));
    EXPECT_EQ(out, CRect(5, 5, 10, 10));
    // These two share only the edge x=10, which has no area, so the result is FALSE and out
    // becomes all zeros.
    EXPECT_FALSE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    EXPECT_TRUE(out.IsRectNull());

    // The empty first operand adds nothing, so the union is just the second rectangle.
    EXPECT_TRUE(out.UnionRect(CRect(0, 0, 0, 0), CRect(5, 5, 6, 6)));
    EXPECT_EQ(out, CRect(5, 5, 6, 6));
    EXPECT_TRUE(out.UnionRect(CRect(0, 0, 2, 2), CRect(5, 5, 6, 6)));
    EXPECT_EQ(out, CRect(0, 0, 6, 6));
    EXPECT_FALSE(out.UnionRect(CRect(3, 3, 1, 1), CRect()));
    EXPECT_TRUE(out.IsRectNull());
}

TEST(CPointTest, ArithmeticAndPackedConstructor)
{
    CPoint p(3, 4);
    p += CSize(1, 1);
    EXPECT_EQ(p, CPoint(4, 5));
    EXPECT_EQ(p - CPoint(1, 2), CSize(3, 3));
    // The low word gives x = 5; the high word 0xFFFE is read as a signed short, giving y = -2.
    EXPECT_EQ(CPoint(static_cast<DWORD>(0xFFFE0005u)), CPoint(5, -2));
    // Red goes in the low byte, green in the next and blue in the third.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

}  // namespace
