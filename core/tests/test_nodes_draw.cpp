// The built-in nodes' symbols drawn into a memory DC through the GUI layer's
// rasteriser: the pixels that tell each symbol apart (its outline, the
// inside left empty, its pins in their colours, labels centred), and that
// nothing lands outside the node's rectangle.
#include "QnCadDisplayOverProcessor.h"
#include "QnCadDisplayThroughProcessor.h"
#include "QnCadDisplayTrashProcessor.h"
#include "QnCadHistogramDisplayProcessor.h"
#include "QnCadProcessorRoster.h"
#include "QnCadShownFrame.h"
#include "support/node_test_support.h"

#include "memory_canvas.h"

#include "qnwin/rand.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Blocks allocated on this thread, to see which copies take fresh memory.
thread_local long t_globalAllocs = 0;

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes)
{
    using Real = HGLOBAL (*)(UINT, SIZE_T);
    static const Real real = [] {
        void* next = dlsym(RTLD_NEXT, "_Z11GlobalAllocjm");
        if (next == nullptr) {
            std::fprintf(stderr, "no GlobalAlloc after the test's own\n");
            std::abort();
        }
        return reinterpret_cast<Real>(next);
    }();
    ++t_globalAllocs;
    return real(flags, bytes);
}

namespace {

const char kBuildIn[] = "BuildInIpClass";
typedef std::unique_ptr<CDib> DibPtrHolder;

constexpr COLORREF kUntouched = 0x00808080;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kRedPin = 0x000000FF;
constexpr COLORREF kBluePin = 0x00FF0000;
constexpr COLORREF kDisplayIn = 0x000000C8;
constexpr COLORREF kDisplayOut = 0x00C80000;

// A memory DC over a bitmap filled with a colour no symbol uses.
class CCanvas : public qntest::MemoryCanvas {
public:
    CCanvas(int width, int height) : MemoryCanvas(width, height, kUntouched) {}
};

// Pixels touched outside box.
int TouchedOutside(const CCanvas& canvas, const CRect& box)
{
    int n = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (!box.PtInRect(CPoint(x, y)) && canvas.At(x, y) != kUntouched)
                ++n;
    return n;
}

// The columns of the leftmost and rightmost pixel of colour c inside box;
// (-1, -1) when there is none.
std::pair<int, int> ColumnsOf(const CCanvas& canvas, const CRect& box, COLORREF c)
{
    int first = -1, last = -1;
    for (int x = box.left; x < box.right; ++x)
        for (int y = box.top; y < box.bottom; ++y)
            if (canvas.At(x, y) == c) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

struct SPixel {
    int x, y; // relative to the node's origin
    COLORREF colour;
    const char* what;
};

struct SSymbolCase {
    const char* key;
    std::vector<SPixel> pixels;
};

const int kLeft = 30;
const int kTop = 20;

std::vector<SSymbolCase> SymbolCases()
{
    const COLORREF u = kUntouched;
    return {
        {"FrameDuplicator",
         {{20, 0, kBlack, "top edge"},
          {33, 3, kBlack, "right edge above the notch"},
          {21, 12, kBlack, "tip of the notch"},
          {30, 12, u, "inside the notch, outside the outline"},
          {33, 21, kBlack, "right edge below the notch"},
          {20, 24, kBlack, "bottom edge"},
          {9, 12, kBlack, "left edge"},
          {15, 12, u, "inside, not filled"},
          {38, 4, kBluePin, "output pin 0"},
          {38, 20, kBluePin, "output pin 1"},
          {4, 12, kRedPin, "input pin"}}},
        {"FrameDelay",
         {{20, 0, kBlack, "top edge"},
          {33, 12, kBlack, "right edge"},
          {20, 24, kBlack, "bottom edge"},
          {9, 12, kBlack, "left edge"},
          {17, 6, kBlack, "vertical bar"},
          {17, 2, u, "above the vertical bar"},
          {17, 21, u, "below the vertical bar"},
          {25, 12, kBlack, "horizontal bar"},
          {25, 8, u, "inside, not filled"},
          {38, 12, kBluePin, "output pin"},
          {4, 12, kRedPin, "input pin"}}},
        {"NoiseGenerator",
         {{8, 4, u, "left of the box"},
          {33, 12, u, "right of the box (exclusive)"},
          {38, 12, kBluePin, "output pin"},
          {4, 12, kRedPin, "input pin"}}},
        {"FrameGenerator",
         {{15, 0, kBlack, "top edge"},
          {29, 5, kBlack, "right edge"},
          {15, 28, kBlack, "bottom edge"},
          {0, 5, kBlack, "left edge"},
          {14, 14, kWhite, "inside the ellipse, the default brush"},
          {2, 2, u, "between box corner and ellipse"},
          {26, 25, u, "between box corner and ellipse"},
          {35, 14, kBluePin, "output pin"}}},
        {"VNPipeline",
         {{20, 0, kBlack, "top edge"},
          {32, 12, kBlack, "right edge"},
          {20, 23, kBlack, "bottom edge"},
          {9, 12, kBlack, "left edge"},
          {11, 2, kWhite, "inside the box, the default brush"},
          {33, 12, u, "right of the box (exclusive)"},
          {4, 4, u, "above the input pin"},
          {38, 12, kBluePin, "output pin"},
          {4, 12, kRedPin, "input pin"}}},
        {"FrameCounter",
         {{30, 0, kBlack, "top edge"},
          {63, 11, kBlack, "right edge"},
          {30, 22, kBlack, "bottom edge"},
          {9, 11, kBlack, "left edge"},
          {68, 4, kBluePin, "output pin"},
          {4, 4, kRedPin, "input pin"}}},
        {"Trash",
         {{25, 0, kBlack, "top edge"},
          {40, 14, kBlack, "right edge"},
          {25, 28, kBlack, "bottom edge"},
          {11, 14, kBlack, "left edge"},
          {12, 1, kBlack, "diagonal from the top left"},
          {39, 1, kBlack, "diagonal from the top right"},
          {25, 4, u, "between the diagonals"},
          {14, 14, u, "between the diagonals"},
          {5, 13, kRedPin, "input pin"}}},
        {"DisplayThrough",
         {{10, 50, kBlack, "left edge"},
          {99, 50, kBlack, "right edge"},
          {50, 109, kBlack, "bottom edge"},
          {50, 60, u, "picture area, not filled"},
          {104, 104, kBlack, "resize mark diagonal"},
          {104, 109, kBlack, "resize mark base"},
          {101, 104, u, "resize mark, above the diagonal"},
          {4, 5, kDisplayIn, "input pin"},
          {103, 5, kDisplayOut, "output pin"}}},
        {"DisplayOver",
         {{10, 50, kBlack, "left edge"},
          {99, 50, kBlack, "right edge"},
          {4, 5, kDisplayIn, "input pin 0"},
          {4, 17, kDisplayIn, "input pin 1"},
          {103, 5, kDisplayOut, "output pin"}}},
        {"DisplayTrash",
         {{10, 50, kBlack, "left edge"},
          {99, 50, kBlack, "right edge"},
          {104, 104, kBlack, "resize mark diagonal"},
          {4, 5, kDisplayIn, "input pin"},
          {103, 5, u, "no output pin"}}},
        {"HistogramDisplay",
         {{10, 50, kBlack, "left edge"},
          {99, 50, kBlack, "right edge"},
          {4, 5, kDisplayIn, "input pin"},
          {103, 5, kDisplayOut, "output pin"}}},
    };
}

class NodeSymbols : public testing::Test {
protected:
    CQnCadProcessor* Make(const char* key)
    {
        CQnCadProcessor* node = roster.GetNewIpClass(key, kBuildIn);
        if (node != nullptr) {
            CPoint at(kLeft, kTop);
            node->SetViewPosition(at);
        }
        return node;
    }

    CQnCadProcessorRoster roster;
};

// Each symbol's decisive pixels, at the node's position, and nothing drawn
// beyond its rectangle but on its right and bottom edges (lines drawn to
// the rectangle's right or bottom coordinate and the pins' tips lie there).
TEST_F(NodeSymbols, EachSymbolDrawsItsOutlineAndPinsInsideItsRectangle)
{
    for (const SSymbolCase& c : SymbolCases()) {
        SCOPED_TRACE(c.key);
        CQnCadProcessor* node = Make(c.key);
        ASSERT_NE(node, nullptr);
        CCanvas canvas(220, 170);
        const int bkMode = canvas.dc()->GetBkMode();
        node->DrawSelf(canvas.dc());
        EXPECT_EQ(canvas.dc()->GetBkMode(), bkMode);
        for (const SPixel& p : c.pixels)
            EXPECT_EQ(canvas.At(kLeft + p.x, kTop + p.y), p.colour)
                << p.what << " at (" << p.x << ", " << p.y << ")";
        CRect bounds = node->ViewRect();
        bounds.InflateRect(0, 0, 1, 1);
        EXPECT_EQ(TouchedOutside(canvas, bounds), 0);
    }
}

// The labels sit centred in their bands: the counter's word in the box, the
// display nodes' names in the band at the top, drawn without a background.
TEST_F(NodeSymbols, LabelsAreCentredInTheirBands)
{
    const struct {
        const char* key;
        CRect band; // relative to the node's origin
        bool transparent;
    } cases[] = {
        {"FrameCounter", CRect(10, 1, 62, 21), false},
        {"VNPipeline", CRect(10, 1, 32, 23), false},
        {"DisplayThrough", CRect(11, 0, 98, 20), true},
        {"DisplayOver", CRect(11, 0, 98, 20), true},
        {"DisplayTrash", CRect(11, 0, 98, 20), true},
        {"HistogramDisplay", CRect(11, 0, 98, 20), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CQnCadProcessor* node = Make(c.key);
        ASSERT_NE(node, nullptr);
        CCanvas canvas(220, 170);
        node->DrawSelf(canvas.dc());
        CRect band = c.band;
        band.OffsetRect(kLeft, kTop);
        // Leave out the outline's own pixels on the band's edges.
        band.DeflateRect(0, 1);
        const auto [first, last] = ColumnsOf(canvas, band, kBlack);
        ASSERT_GE(first, 0) << "no text";
        const int leftGap = first - band.left;
        const int rightGap = band.right - 1 - last;
        EXPECT_LE(std::abs(leftGap - rightGap), 2) << leftGap << " / " << rightGap;
        int white = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left; x < band.right; ++x)
                white += canvas.At(x, y) == kWhite ? 1 : 0;
        if (c.transparent)
            EXPECT_EQ(white, 0) << "transparent text leaves the canvas around it";
        else
            EXPECT_GT(white, 0) << "the counter's word is drawn in the DC's opaque mode";
    }
}

// The noise symbol: a white box with 144 random dots, each inside it.
TEST_F(NodeSymbols, NoiseSymbolScattersDotsInsideItsBox)
{
    CQnCadProcessor* node = Make("NoiseGenerator");
    ASSERT_NE(node, nullptr);
    QnSrand(3);
    CCanvas canvas(220, 170);
    node->DrawSelf(canvas.dc());
    int dots = 0, white = 0;
    for (int y = kTop; y < kTop + 24; ++y)
        for (int x = kLeft + 9; x < kLeft + 33; ++x) {
            const COLORREF c = canvas.At(x, y);
            dots += (c != kWhite && c != kBlack && c != kUntouched) ? 1 : 0;
            white += c == kWhite ? 1 : 0;
        }
    EXPECT_GE(dots, 100);
    EXPECT_LE(dots, 144);
    EXPECT_GT(white, 300) << "the box is filled with the DC's white brush";
    // Another drawing scatters the dots elsewhere.
    CCanvas again(220, 170);
    node->DrawSelf(again.dc());
    int differ = 0;
    for (int y = kTop; y < kTop + 24; ++y)
        for (int x = kLeft + 9; x < kLeft + 33; ++x)
            differ += canvas.At(x, y) != again.At(x, y) ? 1 : 0;
    EXPECT_GT(differ, 50);
}

// The combiner draws the base's named box: body between its pin columns,
// four input pins down the left, one output pin at the right.
TEST_F(NodeSymbols, CombinerDrawsTheNamedBoxWithFivePins)
{
    CQnCadProcessor* node = Make("FrameCombiner");
    ASSERT_NE(node, nullptr);
    CCanvas canvas(260, 170);
    node->DrawSelf(canvas.dc());
    const CRect view = node->ViewRect();
    EXPECT_EQ(canvas.At(view.left + 10, view.top + view.Height() / 2), kBlack) << "body's left edge";
    EXPECT_EQ(canvas.At(view.right - 11, view.top + view.Height() / 2), kBlack) << "body's right edge";
    for (int i = 0; i < 4; ++i) {
        const CRect pin = node->InputPinRect(i);
        EXPECT_EQ(canvas.At(pin.left + 4, pin.top + 5), kRedPin) << "input pin " << i;
    }
    const CRect out = node->OutputPinRect(0);
    EXPECT_EQ(canvas.At(out.left + 4, out.top + 5), kBluePin);
    auto [first, last] = ColumnsOf(canvas, CRect(view.left + 12, view.top + 1, view.right - 12, view.top + 20), kBlack);
    EXPECT_GE(first, 0) << "the name is written in the box";
    CRect bounds = view;
    bounds.InflateRect(0, 0, 1, 1);
    EXPECT_EQ(TouchedOutside(canvas, bounds), 0);
}

// A resized display node draws its frame, mark and pins at the new place.
TEST_F(NodeSymbols, ResizedDisplayNodeDrawsAtItsNewRectangle)
{
    CQnCadProcessor* node = Make("DisplayOver");
    ASSERT_NE(node, nullptr);
    CRect r(20, 10, 180, 150);
    node->ResizeViewRect(r);
    CCanvas canvas(220, 170);
    node->DrawSelf(canvas.dc());
    const SPixel pixels[] = {
        {30, 80, kBlack, "left edge"},       {170, 80, kBlack, "right edge"},
        {100, 150, kBlack, "bottom edge"},   {174, 144, kBlack, "resize mark"},
        {24, 15, kDisplayIn, "input pin 0"}, {24, 27, kDisplayIn, "input pin 1"},
        {173, 15, kDisplayOut, "output pin"}, {100, 80, kUntouched, "picture area"},
    };
    for (const SPixel& p : pixels)
        EXPECT_EQ(canvas.At(p.x, p.y), p.colour) << p.what;
    EXPECT_EQ(TouchedOutside(canvas, CRect(20, 10, 181, 151)), 0);
}

// Colours found in the window's rows [top, bottom) and columns [left, right).
std::set<COLORREF> ColoursIn(CWnd& window, int left, int top, int right, int bottom)
{
    CClientDC dc(&window);
    std::set<COLORREF> colours;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            colours.insert(dc.GetPixel(x, y));
    return colours;
}

// The histogram node draws into its picture on the canvas window: a picture
// 99 pixels high (view 101 high, one pixel off at top and bottom) holds the
// red, green and blue histograms in bands of 33 rows on black, or, in the
// luminosity mode, one white histogram over the whole picture. The picture
// spans columns 12 to 96 of the view. Each band's black background covers
// the feet of the bars above it.
TEST(NodeHistogram, DrawsColourBandsOrOneLuminosityGraph)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Histogram", WS_OVERLAPPEDWINDOW, CRect(0, 0, 160, 140), nullptr, 0));
    const struct {
        int mode;
        // Colours expected in rows [top, bottom) of the picture's columns,
        // besides the black background.
        struct SBand {
            int top, bottom;
            COLORREF colour;
        } bands[3];
        int bandCount;
    } cases[] = {
        {0, {{1, 34, kRedPin}, {34, 67, 0x0000FF00}, {67, 100, kBluePin}}, 3},
        {1, {{1, 100, kWhite}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        {
            CClientDC dc(&window);
            CBrush fill(kUntouched);
            CRect all(0, 0, 160, 140);
            dc.FillRect(&all, &fill);
        }
        CNodeCycle<CQnCadHistogramDisplayProcessor> node;
        LoadBytes(NodeRecord("HistogramDisplay", 1, 1,
                                {0, 0, 109, 101, 99, 91, 109, 101, 0, 0, 10, 10, 99, 0, 109, 10}, {c.mode}),
                     [&](CArchive& ar) { node.LoadSelf(ar); });
        node.SetViewWnd(&window);
        // Two greys and a colour, so every histogram has more than one bar.
        CDib* frame = SolidFrame(16, 16, 0x00404040);
        CDibImage image(frame);
        for (int i = 0; i < 64; ++i)
            image.SetPixel(i, 0x00C0C0C0);
        for (int i = 64; i < 96; ++i)
            image.SetPixel(i, 0x00FF8000);
        node.Feed(0, frame);
        ASSERT_TRUE(node.ProcessCode());
        DibPtrHolder passed(node.Take(0));
        EXPECT_EQ(passed.get(), frame) << "the frame goes on unchanged";
        for (int b = 0; b < c.bandCount; ++b) {
            const auto& band = c.bands[b];
            SCOPED_TRACE(band.top);
            EXPECT_EQ(ColoursIn(window, 12, band.top, 97, band.bottom), (std::set<COLORREF>{kBlack, band.colour}));
        }
        // The graph puts the value 0 on its rectangle's bottom coordinate, so
        // the last band's bars stand on the row just below the picture.
        const COLORREF lastColour = c.bands[c.bandCount - 1].colour;
        EXPECT_EQ(ColoursIn(window, 12, 100, 97, 101), (std::set<COLORREF>{kUntouched, lastColour}));
        EXPECT_EQ(ColoursIn(window, 0, 101, 160, 140), std::set<COLORREF>{kUntouched}) << "below the picture";
        EXPECT_EQ(ColoursIn(window, 0, 0, 12, 101), std::set<COLORREF>{kUntouched}) << "left of the picture";
        EXPECT_EQ(ColoursIn(window, 97, 0, 160, 101), std::set<COLORREF>{kUntouched}) << "right of the picture";
        EXPECT_EQ(ColoursIn(window, 12, 0, 97, 1), std::set<COLORREF>{kUntouched}) << "above the picture";
        node.SetViewWnd(nullptr);
    }
    window.DestroyWindow();
}

// The window's pixels in rows [top, bottom) and columns [left, right), row
// by row.
std::vector<COLORREF> PixelsIn(CWnd& window, const CRect& r)
{
    CClientDC dc(&window);
    std::vector<COLORREF> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            pixels.push_back(dc.GetPixel(x, y));
    return pixels;
}

class CLuminosityHistogram : public CQnCadHistogramDisplayProcessor {
public:
    CLuminosityHistogram() { m_mode.store(1); }
};

// One cycle of a display node drawing into a window, the frames given
// (the second only to a node with two inputs), whatever it passes on freed.
template <class Node> void ShowOneFrame(CNodeCycle<Node>& node, CDib* frame, CDib* second)
{
    node.Feed(0, frame);
    if (node.NumberOfInputPin() > 1)
        node.Feed(1, second);
    else
        delete second;
    ASSERT_TRUE(node.ProcessCode());
    for (int pin = 0; pin < node.NumberOfOutputPin(); ++pin)
        delete node.Take(pin);
}

// A frame of four quadrants, so a picture drawn stretched, shifted or from
// another frame shows up in the pixels.
CDib* QuadrantFrame(int width, int height, COLORREF base)
{
    CDib* frame = SolidFrame(width, height, base);
    CDibImage image(frame);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x < width / 2) != (y < height / 2))
                image.SetPixel(x, y, base ^ 0x00FFFFFF);
    return frame;
}

// A repaint of the canvas between two frames (a save, a dialog closed over
// it) erases what a display node's thread drew; the node's DrawSelf draws
// its last picture again, as the node drew it, and a fresh node's picture
// area stays empty.
template <class Node> void CheckRepaintKeepsThePicture(CWnd& window, int side)
{
    const CRect picture = CRect(side, 1, 109 - side, 108);
    const CRect all(0, 0, 160, 140);
    auto erase = [&] {
        CClientDC dc(&window);
        CBrush fill(kUntouched);
        CRect r = all;
        dc.FillRect(&r, &fill);
    };
    auto repaint = [&](CQnCadProcessor& node) {
        erase();
        CClientDC dc(&window);
        node.DrawSelf(&dc);
        return PixelsIn(window, picture);
    };
    CNodeCycle<Node> node;
    node.SetViewWnd(&window);
    {
        erase();
        CClientDC dc(&window);
        node.DrawSelf(&dc);
        // Below the label.
        const CRect below(picture.left, 21, picture.right, picture.bottom);
        EXPECT_EQ(PixelsIn(window, below), std::vector<COLORREF>(below.Width() * below.Height(), kUntouched))
            << "no frame shown yet";
    }
    const COLORREF colours[] = {0x00204080, 0x00C0A060};
    for (COLORREF colour : colours) {
        SCOPED_TRACE(colour);
        erase();
        ShowOneFrame(node, QuadrantFrame(32, 24, colour), QuadrantFrame(32, 24, 0x00FFFFFF));
        const std::vector<COLORREF> shown = PixelsIn(window, picture);
        ASSERT_NE(std::set<COLORREF>(shown.begin(), shown.end()), std::set<COLORREF>{kUntouched})
            << "the node drew no picture";
        EXPECT_EQ(repaint(node), shown) << "the picture after a repaint";
    }
    node.SetViewWnd(nullptr);
}

TEST(NodeRepaint, DisplayNodesDrawTheirLastPictureAgain)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Repaint", WS_OVERLAPPEDWINDOW, CRect(0, 0, 160, 140), nullptr, 0));
    const struct {
        const char* key;
        void (*check)(CWnd&, int);
        int side;
    } cases[] = {
        {"DisplayThrough", &CheckRepaintKeepsThePicture<CQnCadDisplayThroughProcessor>, 11},
        {"DisplayOver", &CheckRepaintKeepsThePicture<CQnCadDisplayOverProcessor>, 11},
        {"DisplayTrash", &CheckRepaintKeepsThePicture<CQnCadDisplayTrashProcessor>, 11},
        {"HistogramDisplay", &CheckRepaintKeepsThePicture<CQnCadHistogramDisplayProcessor>, 12},
        {"HistogramDisplay luminosity", &CheckRepaintKeepsThePicture<CLuminosityHistogram>, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.check(window, c.side);
    }
    window.DestroyWindow();
}

// A display node keeps a copy of every frame it draws: a stream of frames of
// one format is copied into the block of the frame kept before the last,
// without fresh memory, and each still draws as the frame given; a frame of
// another size or depth takes a block of its own.
TEST(NodeRepaint, KeptFramesOfOneFormatReuseTheirBlocks)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Kept", WS_OVERLAPPEDWINDOW, CRect(0, 0, 160, 140), nullptr, 0));
    const CRect picture(0, 0, 64, 48);
    auto drawn = [&](const std::function<void(CDC&)>& draw) {
        {
            CClientDC dc(&window);
            CBrush fill(kUntouched);
            CRect r = picture;
            dc.FillRect(&r, &fill);
            draw(dc);
        }
        return PixelsIn(window, picture);
    };
    const struct {
        int width, height;
        bool grey;  // an 8-bit frame
        bool fresh; // the copy takes a new block
    } steps[] = {
        {32, 24, false, true},  {32, 24, false, true},  {32, 24, false, false}, {32, 24, false, false},
        {40, 24, false, true},  {32, 24, true, true},   {32, 24, false, true},  {32, 24, false, true},
        {32, 24, false, false}, {32, 24, false, false},
    };
    CQnCadShownFrame shown;
    COLORREF colour = 0x00204080;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        colour = (colour * 7 + 0x00130B05) & 0x00FFFFFF;
        DibPtrHolder frame(QuadrantFrame(steps[i].width, steps[i].height, colour));
        if (steps[i].grey) {
            std::vector<BYTE> bits(static_cast<std::size_t>(steps[i].width) * steps[i].height);
            for (std::size_t b = 0; b < bits.size(); ++b)
                bits[b] = static_cast<BYTE>(b * 5 + i);
            frame = std::make_unique<CDib>();
            ASSERT_TRUE(frame->Create8Bits(steps[i].width, steps[i].height, nullptr, bits.data()));
        }
        const long before = t_globalAllocs;
        shown.Keep(*frame);
        EXPECT_EQ(t_globalAllocs != before, steps[i].fresh);
        const std::vector<COLORREF> want = drawn([&](CDC& dc) {
            CRect r = picture;
            frame->Draw(&dc, r);
        });
        ASSERT_NE(std::set<COLORREF>(want.begin(), want.end()), std::set<COLORREF>{kUntouched});
        frame.reset(); // the copy is the node's own
        EXPECT_EQ(drawn([&](CDC& dc) { shown.Draw(&dc, picture); }), want);
    }
    window.DestroyWindow();
}

} // namespace
