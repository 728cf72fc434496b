// The rasteriser's pixels, pinned: every primitive drawn over a table of
// boxes, pens, brushes, background modes, raster operations and clips, folded
// into one hash per primitive. The hashes were taken from the first
// rasteriser, which tested every pixel of a shape's box one at a time; any
// faster walk must land on exactly the same pixels.
#include "memory_canvas.h"
#include "qnmfcgui.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The canvas every primitive is drawn on. Hash folds all 48 × 40 = 1920 pixels after each round,
// so changing either size changes every pinned hash.
constexpr int kW = 48, kH = 40;

// One pen is built from this in each round. PS_NULL draws no outline, and width 0 sits beside
// widths 1, 3 and 4 as a case of its own.
struct PenCase {
    int style, width;
    COLORREF color;
};
// Order matters. Hash walks this table, and the brush and rop tables, in sequence and numbers the
// rounds, so reordering, adding or removing an entry shifts the variant every later drawing gets
// and changes all the hashes.
const PenCase kPens[] = {
    {PS_NULL, 1, 0},          {PS_SOLID, 1, RGB(0, 0, 0)},     {PS_SOLID, 0, RGB(200, 30, 90)},
    {PS_SOLID, 3, RGB(20, 140, 250)}, {PS_SOLID, 4, RGB(0, 0, 0)}, {PS_DASH, 1, RGB(10, 200, 10)},
    {PS_DOT, 1, RGB(0, 0, 0)}, {PS_DASHDOTDOT, 1, RGB(120, 0, 200)},
};

// When null is set, the stock NULL_BRUSH is selected and the other fields are ignored. Otherwise a
// negative hatch makes a solid brush of color, and any other value is handed to CreateHatchBrush
// as the hatch style.
struct BrushCase {
    bool null;
    int hatch; // -1 solid
    COLORREF color;
};
const BrushCase kBrushes[] = {
    {true, -1, 0}, {false, -1, RGB(250, 220, 40)}, {false, HS_CROSS, RGB(0, 90, 0)},
    {false, HS_FDIAGONAL, RGB(180, 0, 0)}, {false, HS_BDIAGONAL, RGB(0, 0, 160)},
};

// Set with SetROP2 before each round, so they reach pens and brush fills. PatBlt, BitBlt and the
// other blits carry their own raster codes.
const int kRops[] = {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MASKPEN, R2_MERGENOTPEN};

// Boxes: ordinary, odd and even sizes, one or two pixels thick, given
// backwards, half off every edge, larger than the canvas.
const RECT kBoxes[] = {
    {4, 3, 30, 21},   {10, 8, 11, 30},   {2, 30, 40, 31},   {20, 5, 22, 7},    {31, 25, 6, 2},
    {-9, -7, 14, 12}, {36, 28, 60, 51},  {-20, 10, 70, 26}, {-30, -25, 80, 70}, {5, 5, 12, 12},
    {7, 9, 8, 10},    {0, 0, 48, 40},    {17, 1, 46, 38},   {3, 12, 44, 15},   {25, -6, 27, 50},
};

// Arc and pie ends, by box: a quarter, most of the turn, equal ends (the
// whole ellipse), a sliver.
POINT ArcStart(const RECT& r, int k)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // For box {4,3,30,21} the integer centre is (17,12). Case 1 then gives start (18,-1) and end
    // (15,-1), both above the box. For an arc only the direction of each point from the centre
    // counts, so points off the box are valid.
    switch (k % 4) {
    case 0: return {r.right, r.top};
    case 1: return {cx + 1, r.top - 4};
    case 2: return {r.left, cy};
    // Case 3 on the same box starts at (33,11) and ends at (33,14): two rays a few pixels apart,
    // both to the right of the box.
    default: return {r.right + 3, cy - 1};
    }
}
// Must be called with the same k as ArcStart, because the case pair for one k decides which part
// of the ellipse is drawn.
POINT ArcEnd(const RECT& r, int k)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (k % 4) {
    case 0: return {r.left, r.bottom};
    case 1: return {cx - 2, r.top - 4};
    case 2: return {r.left, cy};
    default: return {r.right + 3, cy + 2};
    }
}

// Each polygon is drawn under both fill modes. Several reach past the 48 × 40 canvas, so the fill
// must be clipped, and the bow tie crosses itself.
const std::vector<std::vector<POINT>> kPolygons = {
    {{24, 2}, {30, 36}, {4, 14}, {44, 14}, {18, 36}},             // a star: winding and alternate differ
    {{3, 3}, {40, 5}, {22, 18}, {41, 35}, {2, 30}},               // concave
    {{-10, 20}, {20, -15}, {60, 45}},                             // off three edges
    {{5, 10}, {45, 11}, {5, 12}},                                 // a sliver
    {{10, 10}, {30, 10}, {30, 30}, {20, 20}, {10, 30}},           // horizontal edges
    {{1, 1}, {46, 38}, {46, 1}, {1, 38}},                         // a bow tie
};

// Each list is a polyline: MoveTo the first point, then LineTo each of the rest. {9,9} to {9,9}
// has zero length, and the last entry is three connected segments.
const std::vector<std::vector<POINT>> kLines = {
    {{0, 0}, {47, 39}}, {{47, 0}, {0, 39}}, {{5, 20}, {45, 20}}, {{20, 2}, {20, 38}}, {{3, 35}, {44, 30}},
    {{40, 3}, {38, 37}}, {{-30, -10}, {70, 50}}, {{24, -40}, {25, 90}}, {{-5, 39}, {60, -2}}, {{9, 9}, {9, 9}},
    {{12, 30}, {13, 4}, {40, 16}, {2, 17}},
};

using Draw = std::function<void(CDC&, int variant)>;

// Pairs the name printed on failure with the hash the whole 800-round table must fold to. draw
// receives the round's number as its variant.
struct Primitive {
    const char* name;
    const char* hash; // from the first rasteriser
    Draw draw;
};

// Repaints every pixel before each round, so no round sees the ink of the last one. The colours
// change with x and y, so XOR, NOT and mask operations give different results across the canvas.
// For example, x × 5 reaches at most 235.
void Background(CDC& dc)
{
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            dc.SetPixel(x, y, RGB(x * 5, y * 6, (x * 3 + y * 2) & 0xff));
}

// Folds one pixel into the running hash a byte at a time, lowest byte first. Each byte is XORed
// into h, then h is multiplied by the constant, wrapping modulo 2^64. All four bytes are taken, so
// a COLORREF's top byte counts too.
std::uint64_t Fold(std::uint64_t h, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xffu;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Built once, on the first call, and returned by reference. The lambdas capture nothing and read
// only the constant tables above.
const std::vector<Primitive>& Primitives()
{
    static const std::vector<Primitive> p = {
        {"Rectangle", "d888cb3686fa8fa4", [](CDC& dc, int) {
             for (const RECT& r : kBoxes)
                 dc.Rectangle(&r);
         }},
        {"Ellipse", "91d9be1a5512118f", [](CDC& dc, int) {
             for (const RECT& r : kBoxes)
                 dc.Ellipse(&r);
         }},
        {"Pie", "4175ef6ed8f4030e", [](CDC& dc, int v) {
             // k starts at the round's variant and grows by one per box. Neighbouring boxes
             // therefore take different end pairs, and the same box takes another pair in the next
             // round.
             int k = v;
             for (const RECT& r : kBoxes) {
                 dc.Pie(&r, ArcStart(r, k), ArcEnd(r, k));
                 ++k;
             }
         }},
        {"Arc", "d3af174fcfef4169", [](CDC& dc, int v) {
             int k = v;
             for (const RECT& r : kBoxes) {
                 dc.Arc(&r, ArcStart(r, k), ArcEnd(r, k));
                 ++k;
             }
         }},
        {"PolygonAlternate", "26f0495729981c33", [](CDC& dc, int) {
             // The fill mode is DC state. Hash's RestoreDC puts it back after the round.
             dc.SetPolyFillMode(ALTERNATE);
             for (const auto& poly : kPolygons)
                 dc.Polygon(poly.data(), static_cast<int>(poly.size()));
         }},
        {"PolygonWinding", "793f39fd95197963", [](CDC& dc, int) {
             dc.SetPolyFillMode(WINDING);
             for (const auto& poly : kPolygons)
                 dc.Polygon(poly.data(), static_cast<int>(poly.size()));
         }},
        {"Lines", "370734ecf31a52bf", [](CDC& dc, int) {
             for (const auto& line : kLines) {
                 dc.MoveTo(line[0]);
                 for (std::size_t i = 1; i < line.size(); ++i)
                     dc.LineTo(line[i]);
             }
             // Two control points lie off the canvas, above the top and below the bottom, so the
             // curve itself has to be clipped.
             const POINT bez[] = {{2, 30}, {10, -10}, {40, 60}, {45, 5}};
             dc.PolyBezier(bez, 4);
         }},
        {"FillFrameInvert", "e10d053348f2aa85", [](CDC& dc, int) {
             // Takes whatever brush Hash selected, NULL_BRUSH included, so FillRect and FrameRect
             // see every brush case. The same boxes are then inverted and focus-framed in two
             // further passes.
             CBrush* brush = dc.GetCurrentBrush();
             for (const RECT& r : kBoxes) {
                 dc.FillRect(&r, brush);
                 dc.FrameRect(&r, brush);
             }
             for (const RECT& r : kBoxes)
                 dc.InvertRect(&r);
             for (const RECT& r : kBoxes)
                 dc.DrawFocusRect(&r);
         }},
        {"PatBlt", "ae425473ec67ba25", [](CDC& dc, int) {
             for (const RECT& r : kBoxes) {
                 // Width and height come from right minus left and bottom minus top, so the
                 // backwards box {31,25,6,2} passes -25 by -23. The second call paints a 3-pixel
                 // strip one pixel in from the left edge.
                 dc.PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
                 dc.PatBlt(r.left + 1, r.top, 3, r.bottom - r.top, PATCOPY);
             }
         }},
        {"Blits", "ec518bf01276d1a5", [](CDC& dc, int v) {
             // A 13 × 9 source is made anew in each round. Its colours change with x and y, so
             // each rop gives distinct pixels.
             qntest::MemoryCanvas src(13, 9, RGB(255, 255, 255));
             for (int y = 0; y < 9; ++y)
                 for (int x = 0; x < 13; ++x)
                     src.dc()->SetPixel(x, y, RGB(x * 19, 255 - y * 25, (x * y * 7) & 0xff));
             const DWORD rops[] = {SRCCOPY, SRCINVERT, SRCAND, MERGECOPY, NOTSRCCOPY};
             // The raster code cycles with the round. For example, variant 7 takes rops[2],
             // SRCAND.
             const DWORD rop = rops[v % 5];
             dc.BitBlt(3, 4, 13, 9, src.dc(), 0, 0, rop);
             // Lands partly past the left edge and the bottom: columns -4 to 8 and rows 33 to 41
             // of a 48 × 40 canvas.
             dc.BitBlt(-4, 33, 13, 9, src.dc(), 2, 1, rop);
             // The negative destination width mirrors the copy: 13 source columns spread over 26
             // columns, running from x = 40 back to 14.
             dc.StretchBlt(40, 2, -26, 18, src.dc(), 0, 0, 13, 9, rop);
             // The negative height flips the rows, which cover y = 23 to 29.
             dc.StretchBlt(20, 30, 30, -7, src.dc(), 1, 1, 11, 7, SRCCOPY);
             // A bottom-up 24-bit image, as the image classes hold them.
             std::vector<unsigned char> bits(static_cast<std::size_t>(12) * 7);
             for (std::size_t i = 0; i < bits.size(); ++i)
                 bits[i] = static_cast<unsigned char>(i * 37 + v);
             BITMAPINFO bi{};
             bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
             bi.bmiHeader.biWidth = 4;
             bi.bmiHeader.biHeight = 7;
             bi.bmiHeader.biPlanes = 1;
             bi.bmiHeader.biBitCount = 24;
             bi.bmiHeader.biCompression = BI_RGB;
             dc.SetDIBitsToDevice(30, 20, 4, 7, 0, 0, 0, 7, bits.data(), &bi, DIB_RGB_COLORS);
             dc.SetDIBitsToDevice(45, -3, 4, 7, 0, 0, 0, 7, bits.data(), &bi, DIB_RGB_COLORS);
         }},
        {"Text", "a62b64be8d579d85", [](CDC& dc, int) {
             // The box starts left of the canvas, so the centred text is placed against a box that
             // is partly off the surface.
             RECT r{-3, 2, 40, 30};
             dc.DrawText("Fg 42", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
             dc.TextOut(30, 25, "wide text off the edge", 22);
             // ETO_OPAQUE fills kBoxes[3], the 2 × 2 square {20,5,22,7}, with the background
             // colour, and ETO_CLIPPED cuts the text to that square.
             dc.ExtTextOut(2, 20, ETO_OPAQUE | ETO_CLIPPED, &kBoxes[3], "clip", 4, nullptr);
         }},
    };
    return p;
}

std::string Hash(const Primitive& prim)
{
    // One canvas serves all the rounds, because Background overwrites every pixel before each one.
    qntest::MemoryCanvas canvas(kW, kH, RGB(255, 255, 255));
    CDC& dc = *canvas.dc();
    // Starting value of the fold. It and Fold's multiplier must stay as they are, or every pinned
    // hash changes.
    std::uint64_t h = 0xcbf29ce484222325ull;
    // 8 pens × 5 brushes × 2 background modes × 5 rops × 2 clips = 800 rounds, which variant
    // numbers 0 to 799.
    int variant = 0;
    for (const PenCase& pc : kPens)
        for (const BrushCase& bc : kBrushes)
            for (int bk = 0; bk < 2; ++bk)
                for (int rop : kRops)
                    for (int clip = 0; clip < 2; ++clip) {
                        Background(dc);
                        // Saving before anything is selected lets one RestoreDC undo the pen,
                        // brush, modes, arc direction and clip. It also takes the local pen and
                        // brush out of the DC before they are destroyed at the end of the loop
                        // body.
                        const int saved = dc.SaveDC();
                        CPen pen(pc.style, pc.width, pc.color);
                        CBrush brush;
                        if (bc.null)
                            brush.CreateStockObject(NULL_BRUSH);
                        else if (bc.hatch < 0)
                            brush.CreateSolidBrush(bc.color);
                        else
                            brush.CreateHatchBrush(bc.hatch, bc.color);
                        dc.SelectObject(&pen);
                        dc.SelectObject(&brush);
                        dc.SetBkMode(bk ? TRANSPARENT : OPAQUE);
                        // The background colour shows only in OPAQUE rounds: in dash gaps, hatch
                        // gaps and text cells.
                        dc.SetBkColor(RGB(90, 60, 30));
                        dc.SetTextColor(pc.color);
                        dc.SetROP2(rop);
                        // Clockwise in rounds 0, 3, 6 and so on. Only Arc and Pie depend on it.
                        dc.SetArcDirection(variant % 3 == 0 ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE);
                        if (clip)
                            dc.IntersectClipRect(5, 3, 37, 29);
                        prim.draw(dc, variant++);
                        // Restoring DC state leaves the pixels alone, so the fold below still sees
                        // this round's drawing.
                        dc.RestoreDC(saved);
                        for (int y = 0; y < kH; ++y)
                            for (int x = 0; x < kW; ++x)
                                h = Fold(h, dc.GetPixel(x, y));
                    }
    char s[17];
    // Sixteen lowercase hex digits with leading zeros, plus the terminating zero, fill s exactly.
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
}

TEST(RasterTable, EveryPrimitiveLandsOnThePinnedPixels)
{
    // EXPECT rather than ASSERT, so one run reports every primitive whose hash differs.
    for (const Primitive& p : Primitives())
        EXPECT_EQ(Hash(p), p.hash) << p.name;
}

} // namespace

namespace {

// The plain Bresenham walk the rasteriser's lines follow, end pixel out.
std::vector<POINT> Walk(POINT a, POINT b)
{
    // Example: (0,0) to (3,1) gives dx = 3, dy = 1 and err = 1. Tracing the loop, the output is
    // (0,0), (1,0), (2,1), and (3,1) is left out.
    std::vector<POINT> out;
    long long x = a.x, y = a.y;
    // The differences are taken in long long, so ends far apart cannot overflow.
    const long long dx = std::llabs(static_cast<long long>(b.x) - a.x), dy = std::llabs(static_cast<long long>(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    long long err = (dx > dy ? dx : -dy) / 2;
    // Takes max(dx, dy) steps and pushes each point before stepping, so the end point is never
    // pushed. Equal ends give an empty list.
    for (long long i = 0; i < std::max(dx, dy); ++i) {
        out.push_back({static_cast<LONG>(x), static_cast<LONG>(y)});
        const long long e2 = err;
        if (e2 > -dx) {
            err -= dy;
            x += sx;
        }
        // Both branches may fire in one step, which gives a diagonal move.
        if (e2 < dy) {
            err += dx;
            y += sy;
        }
    }
    return out;
}

TEST(RasterClip, LinesStartAndStopWhereTheClipDoes)
{
    // The walk only visits the part of a line inside the clip; where it
    // starts, the line must stand exactly where the full walk puts it.
    std::uint32_t seed = 12345;
    // A fixed-seed congruential generator, so every run checks the same 300 lines. It returns a
    // value from -span to span. With span 120, that is (seed >> 8) % 241 - 120.
    auto next = [&](int span) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(2 * span + 1)) - span;
    };
    qntest::MemoryCanvas canvas(40, 30, RGB(255, 255, 255));
    CDC& dc = *canvas.dc();
    const RECT clip{6, 4, 33, 25};
    for (int n = 0; n < 300; ++n) {
        // The first 250 lines stay within a few canvas widths. The last 50 have ends hundreds of
        // thousands of pixels off the surface.
        const int span = n < 250 ? 120 : 400000;
        // The values are offset by (20,15), the canvas centre. A braced initializer evaluates its
        // elements left to right, so a.x, a.y, b.x and b.y take successive draws.
        const POINT a{next(span) + 20, next(span) + 15}, b{next(span) + 20, next(span) + 15};
        // The canvas is cleared before the clip is set, so the whole canvas is cleared.
        dc.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(&clip);
        dc.MoveTo(a);
        dc.LineTo(b);
        dc.RestoreDC(saved);
        // The expected picture is the full walk, kept only where it falls inside [6,33) × [4,25).
        std::vector<char> want(40 * 30, '.');
        for (const POINT& q : Walk(a, b))
            if (q.x >= clip.left && q.x < clip.right && q.y >= clip.top && q.y < clip.bottom)
                want[static_cast<std::size_t>(q.y) * 40 + q.x] = '#';
        std::vector<char> got(40 * 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                got[static_cast<std::size_t>(y) * 40 + x] = canvas.At(x, y) == RGB(0, 0, 0) ? '#' : '.';
        // ASSERT stops at the first mismatch and prints both ends, so the line can be replayed
        // alone.
        ASSERT_EQ(got, want) << "(" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ")";
    }
}

// Shapes whose corners lie at the ends of the int range cost what the
// surface holds and draw the part of them that is on it.
TEST(RasterClip, ShapesAtTheEndsOfTheIntRangeDrawTheirVisiblePart)
{
    constexpr int kMin = INT_MIN, kMax = INT_MAX;
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), red = RGB(255, 0, 0);
    qntest::MemoryCanvas c(32, 16, white);
    CDC& dc = *c.dc();
    auto clear = [&] { dc.FillSolidRect(0, 0, 32, 16, white); };

    CBrush redBrush(red);
    // The right edge is INT_MAX, but only columns 10 to 31 of the 32-wide canvas exist: 32 - 10 =
    // 22 pixels of row 5.
    CRect span(10, 5, kMax, 6);
    dc.FillRect(&span, &redBrush);
    EXPECT_EQ(c.Count(red), 22);
    EXPECT_EQ(c.Count(red, 10, 5, 32, 6), 22);

    clear();
    // Only the brush changes, so outlines use the DC's current pen.
    CBrush* old = dc.SelectObject(&redBrush);
    dc.Rectangle(kMin, kMin, kMax, kMax);
    EXPECT_EQ(c.Count(red), 32 * 16) << "the outline is far outside";
    clear();
    dc.Ellipse(kMin, kMin, kMax, kMax);
    EXPECT_EQ(c.Count(red), 32 * 16);
    clear();
    dc.Pie(kMin, kMin, kMax, kMax, kMax, 0, kMax, 0);
    EXPECT_EQ(c.Count(red), 32 * 16 - 32) << "both radii run along the centre's row, the top one";
    clear();
    // With the third vertex far below, the triangle covers the whole canvas.
    const POINT tri[] = {{kMin, kMin}, {kMax, kMin}, {0, kMax}};
    dc.Polygon(tri, 3);
    EXPECT_EQ(c.Count(red), 32 * 16);
    dc.SelectObject(old);

    clear();
    // The corner-to-corner line passes through (k,k). The canvas has 16 rows, so exactly 16 pixels
    // are on it.
    dc.MoveTo(kMin, kMin);
    dc.LineTo(kMax, kMax);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(c.At(k, k), black) << k;
    EXPECT_EQ(c.Count(black), 16);
    clear();
    CPen wide(PS_SOLID, 3, black);
    CPen* oldPen = dc.SelectObject(&wide);
    dc.MoveTo(kMax, 8);
    dc.LineTo(kMin, 8);
    dc.SelectObject(oldPen);
    // 96 pixels: three for each of the 32 columns.
    EXPECT_EQ(c.Count(black), 32 * 3);

    clear();
    // Adding the viewport origin of 5 to coordinates near INT_MAX passes INT_MAX. The checks below
    // expect no pixel to land anywhere.
    dc.SetViewportOrg(5, 5);
    dc.FillSolidRect(kMax - 1, 0, 1, 1, red);
    dc.MoveTo(kMax, 0);
    dc.LineTo(kMax - 10, 0);
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(c.Count(white), 32 * 16) << "far off the surface, moved by the origin";
    dc.TextOut(kMax - 3, 2, "far", 3);
    dc.TextOut(kMin, kMin, "far", 3);
    EXPECT_EQ(c.Count(white), 32 * 16);
}

TEST(RasterClip, HugeBlitsCopyWhatTheSourceHolds)
{
    qntest::MemoryCanvas src(6, 4, RGB(10, 20, 30)), dst(16, 8, RGB(255, 255, 255));
    // Width and height of INT_MAX, clipped by the 16 × 8 destination to 14 × 7 from (2,1), while
    // the source is only 6 × 4.
    ASSERT_TRUE(dst.dc()->BitBlt(2, 1, INT_MAX, INT_MAX, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Count(RGB(10, 20, 30)), 6 * 4);
    EXPECT_EQ(dst.Count(RGB(10, 20, 30), 2, 1, 8, 5), 6 * 4);
    // 14 × 7 = 98 copied pixels less the 24 source pixels leaves 74 black ones.
    EXPECT_EQ(dst.Count(RGB(0, 0, 0)), 14 * 7 - 6 * 4) << "beyond the source reads black";
    EXPECT_EQ(dst.Count(RGB(255, 255, 255)), 16 * 8 - 14 * 7);
    // INT_MIN + 1 + INT_MAX = 0, so the source rectangle ends exactly at x = 0 without
    // overflowing. Only success is asserted.
    ASSERT_TRUE(dst.dc()->StretchBlt(0, 0, 16, 8, src.dc(), INT_MIN + 1, 0, INT_MAX, 4, SRCCOPY));
}

} // namespace
