// Pixel rules of the DCs, checked on memory DCs against hand-made pictures.
#include "memory_canvas.h"
#include "qnmfcgui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Picture compares colours exactly, so only pure white and pure black map to '.' and '#'.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A white memory DC of w x h pixels.
class Canvas : public qntest::MemoryCanvas {
public:
    // Every canvas starts fully white.
    Canvas(int w, int h) : MemoryCanvas(w, h, kWhite) {}

    // One character a pixel: '.' white, '#' black, '?' anything else.
    std::string Picture() const
    {
        // Every row, the last one too, ends in '\n', so a picture w pixels wide has w + 1
        // characters per row. Tests that slice the string count with that.
        std::string s;
        for (int y = 0; y < Height(); ++y) {
            for (int x = 0; x < Width(); ++x) {
                const COLORREF c = At(x, y);
                s += c == kWhite ? '.' : c == kBlack ? '#' : '?';
            }
            s += '\n';
        }
        return s;
    }
    // A background that is not uniform, so inversions are visible and an
    // exact restore means something.
    void Stripes()
    {
        // On the 20 × 15 canvas the components reach at most 247, 98 and 165, so none wraps past a
        // byte.
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                dc()->SetPixel(x, y, RGB(x * 13, y * 7, (x + y) * 5));
    }
};

std::string Rows(std::initializer_list<const char*> rows)
{
    // Appends '\n' after every row, matching the shape Picture builds.
    std::string s;
    for (const char* r : rows)
        s += std::string(r) + "\n";
    return s;
}

TEST(DcDefaults, NewDcHasGdiState)
{
    Canvas c(4, 4);
    EXPECT_EQ(c.dc()->GetROP2(), R2_COPYPEN);
    EXPECT_EQ(c.dc()->GetBkMode(), OPAQUE);
    EXPECT_EQ(c.dc()->GetBkColor(), kWhite); // FillSolidRect set it to white anyway
    EXPECT_EQ(c.dc()->GetTextColor(), kBlack);
    EXPECT_EQ(c.dc()->GetMapMode(), MM_TEXT);
    EXPECT_EQ(c.dc()->GetWindowOrg(), CPoint(0, 0));
    LOGPEN pen{};
    ASSERT_TRUE(c.dc()->GetCurrentPen()->GetObject(sizeof pen, &pen));
    EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(pen.lopnColor, kBlack);
    LOGBRUSH brush{};
    ASSERT_TRUE(c.dc()->GetCurrentBrush()->GetObject(sizeof brush, &brush));
    EXPECT_EQ(brush.lbColor, kWhite);
    // The call returns 0 rather than the previous mode.
    EXPECT_EQ(c.dc()->SetMapMode(8), 0) << "only MM_TEXT is offered";
}

struct LineCase {
    const char* name;
    POINT from, to;
    std::string picture;
};

class LineTest : public testing::TestWithParam<LineCase> {};

// On a 6 × 4 canvas, the horizontal case from (1,1) to (5,1) blackens x = 1 to 4 and leaves x = 5
// white. The single-point case draws nothing at all.
TEST_P(LineTest, EndPixelIsNotDrawn)
{
    const LineCase& p = GetParam();
    Canvas c(6, 4);
    c.dc()->MoveTo(p.from.x, p.from.y);
    c.dc()->LineTo(p.to.x, p.to.y);
    EXPECT_EQ(c.Picture(), p.picture);
    // The current position moves to the end point, even though that pixel is not drawn.
    EXPECT_EQ(c.dc()->GetCurrentPosition(), CPoint(p.to));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    testing::Values(LineCase{"horizontal", {1, 1}, {5, 1}, Rows({"......", ".####.", "......", "......"})},
                    LineCase{"leftward", {4, 2}, {0, 2}, Rows({"......", "......", ".####.", "......"})},
                    LineCase{"vertical", {0, 0}, {0, 3}, Rows({"#.....", "#.....", "#.....", "......"})},
                    LineCase{"diagonal", {0, 0}, {3, 3}, Rows({"#.....", ".#....", "..#...", "......"})},
                    LineCase{"single point", {2, 2}, {2, 2}, Rows({"......", "......", "......", "......"})}),
    [](const auto& info) {
        // GoogleTest parameter names may hold only letters, digits and underscores, so spaces
        // become underscores.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST(Shapes, RectangleOutlineInsideRightBottomExclusive)
{
    Canvas c(7, 6);
    CBrush black(kBlack);
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    c.dc()->SelectObject(&pen);
    // The box spans columns 1 to 5 and rows 1 to 4 of a 7 × 6 canvas.
    c.dc()->Rectangle(1, 1, 6, 5);
    // Outline red ('?'), interior white brush, column 6 and row 5 untouched.
    EXPECT_EQ(c.Picture(), Rows({".......", ".?????.", ".?...?.", ".?...?.", ".?????.", "......."}));
    c.dc()->SelectStockObject(NULL_PEN);
    c.dc()->SelectObject(&black);
    c.dc()->Rectangle(1, 1, 6, 5);
    // Without a pen the filled area is one pixel smaller on the right and bottom.
    EXPECT_EQ(c.Picture(), Rows({".......", ".####?.", ".####?.", ".####?.", ".?????.", "......."}));
    // Reselecting stock objects takes the local pen and brush out of the DC before they are
    // destroyed at the end of the test.
    c.dc()->SelectStockObject(BLACK_PEN);
    c.dc()->SelectStockObject(WHITE_BRUSH);
}

TEST(Shapes, FillFrameAndPixels)
{
    Canvas c(6, 5);
    CBrush black(kBlack);
    // Covers columns 1 to 4 and rows 1 to 3.
    const CRect r(1, 1, 5, 4);
    c.dc()->FrameRect(&r, &black);
    EXPECT_EQ(c.Picture(), Rows({"......", ".####.", ".#..#.", ".####.", "......"}));
    c.dc()->FillRect(&r, &black);
    EXPECT_EQ(c.Picture(), Rows({"......", ".####.", ".####.", ".####.", "......"}));
    // Clears columns 2 and 3 of row 2, the two interior pixels the frame had left white.
    c.dc()->FillSolidRect(2, 2, 2, 1, kWhite);
    EXPECT_EQ(c.dc()->GetBkColor(), kWhite) << "FillSolidRect sets the background colour";
    EXPECT_EQ(c.Picture(), Rows({"......", ".####.", ".#..#.", ".####.", "......"}));

    // COLORREF keeps red in the low byte.
    EXPECT_EQ(c.dc()->SetPixel(0, 0, RGB(1, 2, 3)), 0x00030201u);
    // 0x00030201 holds red 1 in the low byte, green 2 next and blue 3 above them.
    EXPECT_EQ(c.dc()->GetPixel(0, 0), 0x00030201u);
    // x = 6 is just past a 6-wide canvas.
    EXPECT_EQ(c.dc()->GetPixel(6, 0), CLR_INVALID);
    EXPECT_EQ(c.dc()->SetPixel(-1, 0, kBlack), CLR_INVALID);
}

TEST(Shapes, EllipsePieAndPolygonStayInsideTheirBounds)
{
    Canvas c(9, 7);
    CBrush black(kBlack);
    c.dc()->SelectObject(&black);
    // A 7 × 5 box from (1,1). Its four corner pixels fall outside the ellipse.
    c.dc()->Ellipse(1, 1, 8, 6);
    const std::string e = c.Picture();
    // Pixels whose centre is inside: symmetric, nothing outside [1,8) x [1,6).
    EXPECT_EQ(e, Rows({".........", "..#####..", ".#######.", ".#######.", ".#######.", "..#####..", "........."}));

    Canvas p(6, 5);
    p.dc()->SelectObject(&black);
    const POINT tri[3] = {{0, 0}, {5, 0}, {0, 4}};
    p.dc()->Polygon(tri, 3);
    // Fill and outline meet: no gap along the slanted edge.
    EXPECT_EQ(p.Picture(), Rows({"######", "#####.", "####..", "##....", "#....."}));

    Canvas q(8, 8);
    q.dc()->SelectObject(&black);
    // The upper-right quarter, counter-clockwise from the right to the top.
    q.dc()->Pie(0, 0, 8, 8, 8, 4, 4, 0);
    const std::string pie = q.Picture();
    // Rows are 9 characters wide (8 pixels plus '\n'), so the first 36 characters are rows 0 to 3.
    // The first '#' there must not fall in columns 0 to 3 of row 0.
    EXPECT_EQ(pie.substr(0, 9 * 4).find('#', 0) >= 4, true);
    for (int y = 5; y < 8; ++y)
        EXPECT_EQ(pie.substr(static_cast<std::size_t>(y) * 9, 8).find('#'), std::string::npos) << "row " << y;
    // Takes the local brush out of each DC before it is destroyed.
    c.dc()->SelectStockObject(WHITE_BRUSH);
    p.dc()->SelectStockObject(WHITE_BRUSH);
    q.dc()->SelectStockObject(WHITE_BRUSH);
}

TEST(Shapes, OriginsMoveDrawingAndConvertPoints)
{
    Canvas c(6, 4);
    // A device point is the logical point minus the window origin plus the viewport origin, so
    // (10,20) lands at (1,1) and (12,21) at (3,2).
    c.dc()->SetWindowOrg(10, 20);
    c.dc()->SetViewportOrg(1, 1);
    c.dc()->SetPixel(10, 20, kBlack);
    c.dc()->SetPixel(12, 21, kBlack);
    POINT p{3, 2};
    // Going back: (3,2) - (1,1) + (10,20) = (12,21).
    c.dc()->DPtoLP(&p);
    EXPECT_EQ(CPoint(p), CPoint(12, 21));
    c.dc()->LPtoDP(&p);
    EXPECT_EQ(CPoint(p), CPoint(3, 2));
    c.dc()->SetWindowOrg(0, 0);
    c.dc()->SetViewportOrg(0, 0);
    EXPECT_EQ(c.Picture(), Rows({"......", ".#....", "...#..", "......"}));
}

TEST(State, SelectReturnsOldAndRestoreDcUndoes)
{
    Canvas c(4, 4);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* first = c.dc()->SelectObject(&red);
    ASSERT_NE(first, nullptr);
    // A new DC's first pen is the stock black pen's handle.
    EXPECT_EQ(first->m_hObject, ::GetStockObject(BLACK_PEN));
    const int saved = c.dc()->SaveDC();
    // The first save on a DC returns level 1.
    EXPECT_EQ(saved, 1);
    c.dc()->SetROP2(R2_XORPEN);
    c.dc()->SetBkMode(TRANSPARENT);
    c.dc()->SetWindowOrg(5, 5);
    c.dc()->SelectStockObject(NULL_PEN);
    // -1 pops the most recent save, undoing everything set since it.
    EXPECT_TRUE(c.dc()->RestoreDC(-1));
    EXPECT_EQ(c.dc()->GetROP2(), R2_COPYPEN);
    EXPECT_EQ(c.dc()->GetBkMode(), OPAQUE);
    EXPECT_EQ(c.dc()->GetWindowOrg(), CPoint(0, 0));
    // The red pen was selected before the save, so it is what the restore brings back.
    EXPECT_EQ(c.dc()->GetCurrentPen()->m_hObject, red.m_hObject);
    EXPECT_FALSE(c.dc()->RestoreDC(-1)) << "nothing left to restore";
    // Puts the stock pen back, so red is not selected when it is destroyed.
    c.dc()->SelectObject(first);
}

// Inverting modes and frames: drawing the same thing twice must leave every
// pixel as it was, and drawing it once must change some.
TEST(InvertingModes, TwiceRestoresEveryPixel)
{
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        void (*draw)(CDC&);
    };
    const Case cases[] = {
        {"focus frame",
         [](CDC& dc) {
             const CRect r(3, 2, 17, 12);
             dc.DrawFocusRect(&r);
         }},
        {"triple focus frame of a node",
         [](CDC& dc) {
             // Three frames one pixel apart: (4,4,14,10), (3,3,15,11) and (2,2,16,12). A second
             // pass inverts each again.
             CRect r(4, 4, 14, 10);
             for (int i = 0; i < 3; ++i) {
                 dc.DrawFocusRect(&r);
                 r.InflateRect(1, 1);
             }
         }},
        {"dash-dot-dot Bezier in R2_NOTXORPEN",
         [](CDC& dc) {
             CPen pen(PS_DASHDOTDOT, 0, kBlack);
             CPen* old = dc.SelectObject(&pen);
             const int oldRop = dc.SetROP2(R2_NOTXORPEN);
             const POINT a{1, 2}, b{18, 13};
             // m = 1 + 17 / 2 = 9, so the control points (9,2) and (9,13) bend the curve into an S
             // from (1,2) to (18,13).
             const int m = std::min(a.x, b.x) + std::abs(a.x - b.x) / 2;
             const POINT pts[4] = {a, {m, a.y}, {m, b.y}, b};
             dc.PolyBezier(pts, 4);
             // Puts back the previous rop and pen, so the second draw starts from the same DC
             // state as the first.
             dc.SetROP2(oldRop);
             dc.SelectObject(old);
         }},
        {"XOR polyline",
         [](CDC& dc) {
             CPen pen(PS_SOLID, 1, RGB(200, 100, 50));
             CPen* old = dc.SelectObject(&pen);
             dc.SetROP2(R2_XORPEN);
             const POINT pts[4] = {{0, 0}, {19, 14}, {0, 14}, {19, 0}};
             dc.Polyline(pts, 4);
             dc.SetROP2(R2_COPYPEN);
             dc.SelectObject(old);
         }},
        {"R2_NOT wide line",
         [](CDC& dc) {
             CPen pen(PS_SOLID, 3, kBlack);
             CPen* old = dc.SelectObject(&pen);
             dc.SetROP2(R2_NOT);
             dc.MoveTo(2, 2);
             dc.LineTo(15, 9);
             dc.SetROP2(R2_COPYPEN);
             dc.SelectObject(old);
         }},
        {"PATINVERT and DSTINVERT blits",
         [](CDC& dc) {
             CBrush brush(RGB(10, 20, 30));
             CBrush* old = dc.SelectObject(&brush);
             dc.PatBlt(2, 2, 10, 5, PATINVERT);
             // Overlaps the PATINVERT rectangle, so some pixels take both operations in each pass.
             dc.PatBlt(5, 4, 10, 8, DSTINVERT);
             dc.SelectObject(old);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a fresh striped canvas, so one case's result cannot hide another's.
        Canvas c(20, 15);
        c.Stripes();
        const auto before = c.Pixels();
        k.draw(*c.dc());
        EXPECT_NE(c.Pixels(), before) << "drawing once changes nothing";
        k.draw(*c.dc());
        EXPECT_EQ(c.Pixels(), before);
    }
}

TEST(InvertingModes, FocusFrameInvertsEveryOtherBorderPixel)
{
    // The frame's rectangle is the whole 6 × 5 canvas.
    Canvas c(6, 5);
    const CRect r(0, 0, 6, 5);
    c.dc()->DrawFocusRect(&r);
    EXPECT_EQ(c.Picture(), Rows({"#.#.#.", ".....#", "#.....", ".....#", "#.#.#."}));
    // Zero width. The unchanged picture shows it inverts nothing.
    const CRect empty(2, 2, 2, 4);
    c.dc()->DrawFocusRect(&empty);
    EXPECT_EQ(c.Picture(), Rows({"#.#.#.", ".....#", "#.....", ".....#", "#.#.#."}));
}

TEST(InvertingModes, DashPatternOfCosmeticPens)
{
    Canvas c(30, 1);
    CPen pen(PS_DASH, 0, kBlack);
    c.dc()->SelectObject(&pen);
    c.dc()->SetBkMode(TRANSPARENT);
    c.dc()->MoveTo(0, 0);
    c.dc()->LineTo(30, 0);
    // x = 0 to 29 are drawn, because LineTo leaves out x = 30: an 18-pixel dash, a 6-pixel gap,
    // then the first 6 pixels of the next dash.
    EXPECT_EQ(c.Picture(), std::string(18, '#') + std::string(6, '.') + std::string(6, '#') + "\n");
    c.dc()->SelectStockObject(BLACK_PEN);
}

struct BlitCase {
    const char* name;
    DWORD rop;
    COLORREF src, dst, brush, expected;
};

class BlitTest : public testing::TestWithParam<BlitCase> {};

TEST_P(BlitTest, RasterOperation)
{
    const BlitCase& p = GetParam();
    Canvas src(2, 2), dst(2, 2);
    src.dc()->FillSolidRect(0, 0, 2, 2, p.src);
    dst.dc()->FillSolidRect(0, 0, 2, 2, p.dst);
    CBrush brush(p.brush);
    CBrush* old = dst.dc()->SelectObject(&brush);
    // The selected brush matters only to the PAT codes.
    ASSERT_TRUE(dst.dc()->BitBlt(0, 0, 2, 2, src.dc(), 0, 0, p.rop));
    // All four pixels take the same values, so one pixel stands for the result. Example for
    // SRCINVERT, byte by byte: 0F^33 = 3C, 3C^AA = 96, 55^0F = 5A.
    EXPECT_EQ(dst.dc()->GetPixel(1, 1), p.expected);
    dst.dc()->SelectObject(old);
}

// src 0x0F3C55, dst 0x33AA0F, brush 0x5500FF, worked out by hand per byte.
INSTANTIATE_TEST_SUITE_P(
    Rops, BlitTest,
    testing::Values(BlitCase{"SRCCOPY", SRCCOPY, 0x0F3C55, 0x33AA0F, 0x5500FF, 0x0F3C55},
                    BlitCase{"SRCINVERT", SRCINVERT, 0x0F3C55, 0x33AA0F, 0x5500FF, 0x3C965A},
                    BlitCase{"SRCAND", SRCAND, 0x0F3C55, 0x33AA0F, 0x5500FF, 0x032805},
                    BlitCase{"SRCPAINT", SRCPAINT, 0x0F3C55, 0x33AA0F, 0x5500FF, 0x3FBE5F},
                    BlitCase{"NOTSRCCOPY", NOTSRCCOPY, 0x0F3C55, 0x33AA0F, 0x5500FF, 0xF0C3AA},
                    BlitCase{"DSTINVERT", DSTINVERT, 0x0F3C55, 0x33AA0F, 0x5500FF, 0xCC55F0},
                    BlitCase{"PATCOPY", PATCOPY, 0x0F3C55, 0x33AA0F, 0x5500FF, 0x5500FF},
                    BlitCase{"PATINVERT", PATINVERT, 0x0F3C55, 0x33AA0F, 0x5500FF, 0x66AAF0},
                    BlitCase{"BLACKNESS", BLACKNESS, 0x0F3C55, 0x33AA0F, 0x5500FF, 0x000000},
                    BlitCase{"WHITENESS", WHITENESS, 0x0F3C55, 0x33AA0F, 0x5500FF, 0xFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Blits, StretchDoublesAndMirrors)
{
    Canvas src(2, 1), dst(4, 2);
    src.dc()->SetPixel(0, 0, kBlack);
    // Each source pixel covers 2 columns by 2 rows of the 4 × 2 destination.
    ASSERT_TRUE(dst.dc()->StretchBlt(0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.Picture(), Rows({"##..", "##.."}));
    // A negative width runs from the right edge x = 4 back to 0.
    ASSERT_TRUE(dst.dc()->StretchBlt(4, 0, -4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.Picture(), Rows({"..##", "##.."}));
}

// A stretched SRCCOPY copies rows; SRCPAINT onto black gives the same
// pixels through the pixel-by-pixel walk. Both on every case: shrinking,
// growing, mirrored either way, a source rectangle partly off the image, a
// clip; from a 24-bit DIB and from another DC. The display's case is also
// checked against the nearest-pixel rule written out.
TEST(Blits, StretchedCopyTakesTheNearestPixels)
{
    // stride = (111 + 3) & ~3 = 112 bytes per 37-pixel row.
    const int sw = 37, sh = 23, stride = (sw * 3 + 3) & ~3;
    std::vector<unsigned char> bits(static_cast<std::size_t>(stride) * sh);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<unsigned char>(i * 131 + (i >> 7) * 17);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = sw;
    bi.bmiHeader.biHeight = sh;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    // The same picture on a DC, for StretchBlt.
    Canvas picture(sw, sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // A bottom-up DIB keeps row y at memory row sh - 1 - y. Its bytes run blue, green,
            // red, so p[2] is the red component.
            const unsigned char* p = &bits[static_cast<std::size_t>(sh - 1 - y) * stride + 3 * x];
            picture.dc()->SetPixel(x, y, RGB(p[2], p[1], p[0]));
        }
    struct Case {
        const char* name;
        // Destination rectangle, then source origin and size. Negative sizes mirror the copy.
        int x, y, w, h, sx, sy, sWidth, sHeight;
        bool clip;
    } cases[] = {
        {"shrunk", 1, 2, 20, 13, 0, 0, sw, sh, false},
        {"grown", 0, 0, 32, 24, 2, 3, 7, 5, false},
        {"mirrored across", 30, 1, -21, 15, 0, 0, sw, sh, false},
        {"mirrored upside down", 2, 22, 25, -19, 1, 0, 30, 20, false},
        {"mirrored source", 0, 0, 24, 18, sw, 0, -sw, sh, false},
        {"partly off the image", 0, 0, 31, 23, -6, -4, 45, 30, false},
        {"clipped", -5, -3, 40, 29, 0, 0, sw, sh, true},
    };
    for (const Case& c : cases)
        for (bool fromDib : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (fromDib ? ", DIB" : ", DC"));
            // New canvases in each pass, so a clip set for one pass is never carried into the
            // next.
            Canvas rows(32, 24), walk(32, 24);
            std::vector<COLORREF> seen[2];
            int n = 0;
            // Both canvases are filled black first. SRCPAINT ORs the source with zero, which
            // leaves the source, so both must match SRCCOPY.
            for (auto [canvas, rop] : {std::pair{&rows, SRCCOPY}, std::pair{&walk, SRCPAINT}}) {
                CDC& dc = *canvas->dc();
                dc.FillSolidRect(0, 0, 32, 24, kBlack);
                if (c.clip)
                    dc.IntersectClipRect(3, 2, 27, 17);
                if (fromDib)
                    dc.StretchDIBits(c.x, c.y, c.w, c.h, c.sx, c.sy, c.sWidth, c.sHeight, bits.data(), &bi,
                                     DIB_RGB_COLORS, rop);
                else
                    ASSERT_TRUE(dc.StretchBlt(c.x, c.y, c.w, c.h, picture.dc(), c.sx, c.sy, c.sWidth, c.sHeight, rop));
                seen[n++] = canvas->Pixels();
            }
            EXPECT_EQ(seen[0], seen[1]);
            EXPECT_NE(rows.Count(kBlack), 32 * 24) << "nothing drawn";
        }
    // Shrunk: destination (x, y) shows source column x * 37 / 20 and row
    // y * 23 / 13, counted from the top.
    Canvas shown(20, 13);
    // Returns the 23 scan lines used.
    ASSERT_EQ(shown.dc()->StretchDIBits(0, 0, 20, 13, 0, 0, sw, sh, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY), sh);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 20; ++x) {
            // Example: (19,12) shows column 19 × 37 / 20 = 35 and row 12 × 23 / 13 = 21 from the
            // top, which is memory row 23 - 1 - 21 = 1.
            const unsigned char* p = &bits[static_cast<std::size_t>(sh - 1 - y * sh / 13) * stride + 3 * (x * sw / 20)];
            ASSERT_EQ(shown.At(x, y), RGB(p[2], p[1], p[0])) << x << "," << y;
        }
}

TEST(Blits, MonochromeMaskMakesColourTransparent)
{
    // The mask technique of the about box: grey pixels of the image stay
    // transparent over the destination.
    const COLORREF grey = RGB(128, 128, 128), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    Canvas image(2, 1), dst(2, 1);
    image.dc()->SetPixel(0, 0, grey);
    image.dc()->SetPixel(1, 0, red);
    dst.dc()->FillSolidRect(0, 0, 2, 1, blue);

    CDC maskDc;
    maskDc.CreateCompatibleDC(nullptr);
    CBitmap mask;
    ASSERT_TRUE(mask.CreateBitmap(2, 1, 1, 1, nullptr));
    CBitmap* oldMask = maskDc.SelectObject(&mask);
    image.dc()->SetBkColor(grey);
    // Going from colour to monochrome, pixels equal to the source's background colour (grey)
    // become white and all others black.
    maskDc.BitBlt(0, 0, 2, 1, image.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(maskDc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(maskDc.GetPixel(1, 0), kBlack);

    image.dc()->SetBkColor(kBlack);
    image.dc()->SetTextColor(kWhite);
    // Going from monochrome to colour, black bits take the text colour and white bits the
    // background colour. The grey pixel's white mask bit becomes black, so the AND blackens it,
    // while red's black bit becomes white and keeps red.
    image.dc()->BitBlt(0, 0, 2, 1, &maskDc, 0, 0, SRCAND); // transparent pixels blackened
    dst.dc()->SetBkColor(kWhite);
    dst.dc()->SetTextColor(kBlack);
    dst.dc()->BitBlt(0, 0, 2, 1, &maskDc, 0, 0, SRCAND); // opaque area blackened
    // OR with black leaves the other side: blue | 0 stays blue, and 0 | red gives red.
    dst.dc()->BitBlt(0, 0, 2, 1, image.dc(), 0, 0, SRCPAINT);
    EXPECT_EQ(dst.dc()->GetPixel(0, 0), blue);
    EXPECT_EQ(dst.dc()->GetPixel(1, 0), red);
    maskDc.SelectObject(oldMask);
}

// A packed DIB: header, colour table and bits in one block.
struct Dib {
    // Header, colour table and pixel bytes lie end to end in one block. Info and Bits point into
    // it, so they are valid only while bytes is not resized.
    std::vector<unsigned char> bytes;
    std::size_t bitsOffset = 0;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    const void* Bits() const { return bytes.data() + bitsOffset; }
};

Dib MakeDib(int w, int h, int bpp, std::vector<unsigned char> table, std::vector<unsigned char> bits,
            DWORD compression = BI_RGB)
{
    BITMAPINFOHEADER hdr{};
    // 40 is the size of a BITMAPINFOHEADER.
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bpp);
    hdr.biCompression = compression;
    // biClrUsed counts 4-byte table entries for depths up to 8. For 16 bits with BI_BITFIELDS, the
    // table holds the three colour masks and is not counted.
    if (bpp <= 8)
        hdr.biClrUsed = static_cast<DWORD>(table.size() / 4);
    Dib d;
    d.bytes.resize(40);
    std::memcpy(d.bytes.data(), &hdr, 40);
    d.bytes.insert(d.bytes.end(), table.begin(), table.end());
    // The pixel bytes start right after the table.
    d.bitsOffset = d.bytes.size();
    d.bytes.insert(d.bytes.end(), bits.begin(), bits.end());
    return d;
}

struct DibCase {
    const char* name;
    Dib dib;
    COLORREF topLeft, topRight, bottomLeft, bottomRight;
};

class DibTest : public testing::TestWithParam<DibCase> {};

TEST_P(DibTest, DecodesEveryDepthAndOrientation)
{
    const DibCase& p = GetParam();
    Canvas c(2, 2);
    // Returns the 2 scan lines used.
    ASSERT_EQ(c.dc()->StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, p.dib.Bits(), p.dib.Info(), DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.dc()->GetPixel(0, 0), p.topLeft);
    EXPECT_EQ(c.dc()->GetPixel(1, 0), p.topRight);
    EXPECT_EQ(c.dc()->GetPixel(0, 1), p.bottomLeft);
    EXPECT_EQ(c.dc()->GetPixel(1, 1), p.bottomRight);
}

// Colour table entries are B, G, R, 0; rows are padded to 4 bytes.
const std::vector<unsigned char> kTable4 = {0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0xFF, 0x00, 0x00, 0,
                                            0x80, 0x80, 0x80, 0};

// Example, bits8: the first memory row is the bottom one, so indices 3 and 2 give grey and blue at
// the bottom, and 0 and 1 give red and green on top. Each row is padded to 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    Dibs, DibTest,
    testing::Values(
        // Bottom-up: the first row in memory is the bottom row.
        DibCase{"bits24_bottom_up",
                MakeDib(2, 2, 24, {}, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x80, 0, 0}),
                RGB(0, 0, 255), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0)},
        DibCase{"bits24_top_down",
                MakeDib(2, -2, 24, {}, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x80, 0, 0}),
                RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(128, 128, 128)},
        DibCase{"bits8_palette", MakeDib(2, 2, 8, kTable4, {3, 2, 0, 0, 0, 1, 0, 0}), RGB(255, 0, 0), RGB(0, 255, 0),
                RGB(128, 128, 128), RGB(0, 0, 255)},
        DibCase{"bits4_palette", MakeDib(2, 2, 4, kTable4, {0x12, 0, 0, 0, 0x30, 0, 0, 0}), RGB(128, 128, 128),
                RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
        DibCase{"bits1_palette", MakeDib(2, 2, 1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
                kWhite, kBlack, kBlack, kWhite},
        // 5-5-5: 0x7C00 red, 0x03E0 green, 0x001F blue, 0x4210 is 16/31 grey.
        DibCase{"bits16_555", MakeDib(2, 2, 16, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}),
                RGB(0, 0, 255), RGB(132, 132, 132), RGB(255, 0, 0), RGB(0, 255, 0)},
        DibCase{"bits32", MakeDib(2, 2, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}), RGB(9, 8, 7),
                RGB(12, 11, 10), RGB(3, 2, 1), RGB(6, 5, 4)},
        DibCase{"bits16_bitfields_565",
                MakeDib(2, 2, 16, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
                        {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, BI_BITFIELDS),
                RGB(0, 0, 255), kWhite, RGB(255, 0, 0), RGB(0, 255, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dibs, RefusesWhatCannotBeDecoded)
{
    struct Bad {
        const char* name;
        int w, h, bpp;
        DWORD compression;
    };
    // The huge case would need 300000 bytes per row × 100000 rows, about 3 × 10^10 bytes.
    const Bad bad[] = {{"zero width", 0, 2, 24, BI_RGB},
                       {"zero height", 2, 0, 24, BI_RGB},
                       {"run-length", 2, 2, 8, BI_RLE8},
                       {"depth 7", 2, 2, 7, BI_RGB},
                       {"huge", 100000, 100000, 24, BI_RGB}};
    Canvas c(2, 2);
    // 64 zero bytes and no colour table. Every call must be refused with 0.
    const unsigned char bits[64] = {};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const Dib d = MakeDib(b.w, b.h, b.bpp, {}, {});
        BITMAPINFOHEADER hdr;
        // The header is copied out on its own so its compression can be set before it is passed.
        std::memcpy(&hdr, d.bytes.data(), 40);
        hdr.biCompression = b.compression;
        EXPECT_EQ(c.dc()->StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<const BITMAPINFO*>(&hdr),
                                     DIB_RGB_COLORS, SRCCOPY),
                  0);
    }
    EXPECT_EQ(c.Picture(), Rows({"..", ".."}));
}

TEST(Dibs, SetDIBitsToDeviceCountsSourceRowsFromTheBottom)
{
    // Each row is padded to 8 bytes: the first holds red, green and padding, and the second is all
    // zero.
    const Dib d = MakeDib(2, 2, 24, {}, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Canvas c(2, 2);
    // Source row 0 of a bottom-up DIB is the bottom row (red, green).
    EXPECT_EQ(c.dc()->SetDIBitsToDevice(0, 0, 2, 1, 0, 0, 0, 2, d.Bits(), d.Info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.dc()->GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.dc()->GetPixel(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(c.dc()->GetPixel(0, 1), kWhite);
}

// 24-bit rows into a bitmap and back, on widths around the eight-pixel
// steps of the row conversion and their tails: every pixel lands, comes
// back the same, and a row's padding is never written. Runs again with
// QN_NO_AVX2 set for the plain form.
TEST(Dibs, TrueColourRowsGoInAndComeBackUnchanged)
{
    unsigned seed = 5;
    // Widths around multiples of 8 (7 to 11, 17 to 19), plus 33 and 67 with tails after several
    // steps.
    for (int w : {1, 2, 3, 7, 8, 9, 10, 11, 17, 18, 19, 33, 67})
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + (topDown ? " top-down" : " bottom-up"));
            const int h = 3;
            // Example for w = 7: (168 + 31) / 32 × 4 = 24 bytes per row, of which 21 hold pixels
            // and 3 are padding.
            const std::size_t stride = static_cast<std::size_t>((w * 24 + 31) / 32 * 4);
            std::vector<unsigned char> bits(stride * h);
            for (unsigned char& b : bits) {
                seed = seed * 1103515245u + 12345u;
                b = static_cast<unsigned char>(seed >> 16);
            }
            const Dib d = MakeDib(w, topDown ? -h : h, 24, {}, bits);
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CBitmap bitmap;
            ASSERT_TRUE(bitmap.CreateBitmap(w, h, 1, 32, nullptr));
            CBitmap* old = dc.SelectObject(&bitmap);
            ASSERT_EQ(dc.StretchDIBits(0, 0, w, h, 0, 0, w, h, d.Bits(), d.Info(), DIB_RGB_COLORS, SRCCOPY), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Top-down DIBs keep row y at memory row y, and bottom-up ones at h - 1 - y.
                    const unsigned char* p = bits.data() + (topDown ? y : h - 1 - y) * stride + 3 * x;
                    ASSERT_EQ(dc.GetPixel(x, y), RGB(p[2], p[1], p[0])) << x << "," << y;
                }
            // Prefilled with 0xEE, so any write into a row's padding shows up.
            std::vector<unsigned char> back(bits.size(), 0xEE);
            ASSERT_EQ(::GetDIBits(dc.GetSafeHdc(), static_cast<HBITMAP>(bitmap.GetSafeHandle()), 0, h, back.data(),
                                  const_cast<BITMAPINFO*>(d.Info()), DIB_RGB_COLORS),
                      h);
            for (std::size_t k = 0; k < bits.size(); ++k)
                ASSERT_EQ(back[k], k % stride < static_cast<std::size_t>(3 * w) ? bits[k] : 0xEE) << "byte " << k;
            dc.SelectObject(old);
        }
}

// Measures text with a throwaway font on a 1 × 1 canvas, and deselects the font before it is
// destroyed.
CSize Extent(const char* face, int height, const char* text, BYTE pitchAndFamily = 0)
{
    Canvas c(1, 1);
    CFont font;
    font.CreateFont(height, 0, 0, 0, 15, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, pitchAndFamily, face);
    CFont* old = c.dc()->SelectObject(&font);
    const CSize s = c.dc()->GetTextExtent(text, static_cast<int>(std::strlen(text)));
    c.dc()->SelectObject(old);
    return s;
}

TEST(Text, HeightSignAndFaceMapping)
{
    // Positive height is the cell height; negative the character height,
    // which adds the internal leading on top.
    const CSize cell = Extent("Times New Roman", 20, "CQnCadProcessor");
    EXPECT_EQ(cell.cy, 20);
    EXPECT_EQ(cell, Extent("Times New Roman", 20, "CQnCadProcessor")) << "extents are stable";
    // Liberation Serif at 18 pixels per em (20 x 2048 / (1825 + 443)).
    EXPECT_EQ(cell.cx, 134);
    // 20 pixels per em: ascent 1825 x 20 / 2048 = 17.8 -> 18, descent 443 x 20 / 2048 = 4.3 -> 4.
    EXPECT_EQ(Extent("Times New Roman", -20, "x").cy, 22);
    // Unknown faces fall back by family, as GDI does.
    EXPECT_EQ(Extent("No Such Face Anywhere", 20, "CQnCadProcessor", FF_ROMAN), cell);
    // The two names measure alike, so they resolve to the same font.
    EXPECT_EQ(Extent("Arial", 20, "CQnCadProcessor"), Extent("MS Sans Serif", 20, "CQnCadProcessor"));
    const CSize mono1 = Extent("Courier New", 20, "iiii");
    EXPECT_EQ(mono1, Extent("Courier New", 20, "WWWW")) << "Courier New is fixed pitch";
    // Narrow and wide letters differ in width, so Arial is proportional.
    EXPECT_NE(Extent("Arial", 20, "iiii").cx, Extent("Arial", 20, "WWWW").cx);
}

TEST(Text, MetricsAndDrawing)
{
    Canvas c(60, 24);
    CFont font;
    // CreatePointFont takes tenths of a point, so 120 is 12 points.
    font.CreatePointFont(120, "Arial");
    CFont* old = c.dc()->SelectObject(&font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(c.dc()->GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16) << "12 points at 96 per inch";
    c.dc()->SetBkMode(TRANSPARENT);
    c.dc()->TextOut(2, 2, "Hi", 2);
    const std::string pic = c.Picture();
    EXPECT_NE(pic.find('#'), std::string::npos) << "text ink is drawn in the text colour";
    EXPECT_EQ(pic.find('?'), std::string::npos) << "text is not antialiased";
    c.dc()->SelectObject(old);
}

// Text is smoothed only where the font asks for it; a smoothed run keeps
// the plain run's advance and blends between background and text colour.
TEST(Text, SmoothingFollowsTheFontQuality)
{
    struct Case {
        BYTE quality;
        bool smooth;
    };
    // DEFAULT_QUALITY comes first, so plainExtent is set before any other case compares against
    // it.
    const Case cases[] = {{DEFAULT_QUALITY, false},    {NONANTIALIASED_QUALITY, false}, {PROOF_QUALITY, false},
                          {ANTIALIASED_QUALITY, true}, {CLEARTYPE_QUALITY, true}};
    CSize plainExtent;
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.quality));
        Canvas c(90, 24);
        CFont font;
        font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, k.quality, 0, "Arial");
        CFont* old = c.dc()->SelectObject(&font);
        c.dc()->SetBkMode(TRANSPARENT);
        c.dc()->SetTextColor(RGB(0, 0, 200));
        c.dc()->TextOut(2, 2, "Rows wave", 9);
        const CSize extent = c.dc()->GetTextExtent("Rows wave", 9);
        if (k.quality == DEFAULT_QUALITY)
            plainExtent = extent;
        EXPECT_EQ(extent, plainExtent) << "smoothing never changes what text measures";
        bool between = false, offLine = false;
        for (int y = 0; y < c.Height(); ++y)
            for (int x = 0; x < c.Width(); ++x) {
                const COLORREF v = c.At(x, y);
                if (v == kWhite || v == RGB(0, 0, 200))
                    continue;
                between = true;
                // White blended towards blue: red equals green, blue stays the larger.
                offLine |= GetRValue(v) != GetGValue(v) || GetBValue(v) < GetRValue(v);
            }
        EXPECT_EQ(between, k.smooth);
        EXPECT_FALSE(offLine) << "smoothed pixels lie between the background and the text colour";
        c.dc()->SelectObject(old);
    }
    // A monochrome bitmap (a mask) only ever gets whole pixels.
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap mono;
    ASSERT_TRUE(mono.CreateBitmap(60, 20, 1, 1, nullptr));
    CBitmap* oldBitmap = mem.SelectObject(&mono);
    mem.PatBlt(0, 0, 60, 20, WHITENESS);
    CFont smooth;
    smooth.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Arial");
    CFont* oldFont = mem.SelectObject(&smooth);
    mem.SetBkMode(TRANSPARENT);
    mem.TextOut(1, 1, "Mask", 4);
    int ink = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            // The top byte is masked off so only the colour is compared.
            const COLORREF v = mem.GetPixel(x, y) & 0xFFFFFF;
            ASSERT_TRUE(v == kWhite || v == kBlack) << x << "," << y;
            ink += v == kBlack;
        }
    // More than 20 black pixels shows the text was drawn at all.
    EXPECT_GT(ink, 20);
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBitmap);
}

TEST(Text, DrawTextCalcRectAndAlignment)
{
    Canvas c(200, 100);
    // A 60-pixel width with no height. DT_CALCRECT measures without drawing and sets the
    // rectangle's height.
    CRect calc(0, 0, 60, 0);
    const int h = c.dc()->DrawText("one two three four", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    TEXTMETRIC tm{};
    c.dc()->GetTextMetrics(&tm);
    EXPECT_GT(h, tm.tmHeight) << "word break makes more than one line";
    // The height is a whole number of lines.
    EXPECT_EQ(h % tm.tmHeight, 0);
    EXPECT_EQ(calc.Height(), h);
    EXPECT_LE(calc.Width(), 60);

    CRect one(0, 0, 0, 0);
    c.dc()->DrawText("&File", -1, &one, DT_SINGLELINE | DT_CALCRECT);
    CRect plain(0, 0, 0, 0);
    c.dc()->DrawText("File", -1, &plain, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(one, plain) << "the prefix character is not shown";

    CRect box(0, 0, 200, 100);
    c.dc()->DrawText("X", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const auto px = c.Pixels();
    int minX = 200, maxX = -1;
    // Pixels are stored row by row, so index i lies at x = i % 200.
    for (int i = 0; i < 200 * 100; ++i)
        if (px[static_cast<std::size_t>(i)] == kBlack) {
            minX = std::min(minX, i % 200);
            maxX = std::max(maxX, i % 200);
        }
    ASSERT_GE(maxX, 0);
    // The midpoint of the ink must lie within 3 pixels of the box's centre column 100.
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 3);
}

} // namespace

namespace {

TEST(ImageList, CutsABitmapAndDrawsWithTheMaskColourTransparent)
{
    // Two 2 x 1 images side by side; magenta is the mask colour.
    const COLORREF magenta = RGB(255, 0, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    Canvas strip(4, 1);
    strip.dc()->SetPixel(0, 0, red);
    strip.dc()->SetPixel(1, 0, magenta);
    strip.dc()->SetPixel(2, 0, magenta);
    strip.dc()->SetPixel(3, 0, blue);
    CImageList list;
    // 2 × 1 images, room for 2 at first, growing by 2.
    ASSERT_TRUE(list.Create(2, 1, ILC_COLOR24 | ILC_MASK, 2, 2));
    CBitmap* bmp = strip.dc()->GetCurrentBitmap();
    // Cuts the 4-pixel strip into two 2 × 1 images and returns the index of the first.
    EXPECT_EQ(list.Add(bmp, magenta), 0);
    EXPECT_EQ(list.GetImageCount(), 2);

    Canvas dst(2, 2);
    dst.dc()->FillSolidRect(0, 0, 2, 2, kBlack);
    // Image 1 is strip columns 2 and 3, magenta then blue.
    ASSERT_TRUE(list.Draw(dst.dc(), 1, CPoint(0, 1), ILD_TRANSPARENT));
    EXPECT_EQ(dst.dc()->GetPixel(0, 1), kBlack) << "masked pixel left alone";
    EXPECT_EQ(dst.dc()->GetPixel(1, 1), blue);
    // Index 2 is past the list's two images.
    EXPECT_FALSE(list.Draw(dst.dc(), 2, CPoint(0, 0), ILD_NORMAL));
}

} // namespace
