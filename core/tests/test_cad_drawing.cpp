// Pixels of a small graph drawn by the pipeline into a memory DC: node
// bodies, names, pins, and the link between them with its tangents and its
// ends covered by the nodes.
#include "QnCadLink.h"
#include "QnCadPipeline.h"
#include "AutoFont.h"
#include "QnCadProcessor.h"
#include "memory_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kGround = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInputPin = 0x000000FF;
constexpr COLORREF kOutputPin = 0x00FF0000;
constexpr COLORREF kPipelineLink = 0x00C8C800;

class CDrawNode : public CQnCadProcessor {
public:
    CDrawNode(const char* name, int nIn, int nOut, CPoint at)
    {
        Setup(name, "drawn", nIn, nOut);
        SetViewPosition(at);
    }

protected:
    bool ProcessCode() override { return true; }
};

// A grey memory DC, so that what the nodes fill with the white brush shows.
class Canvas : public qntest::MemoryCanvas {
public:
    Canvas(int w, int h) : MemoryCanvas(w, h, kGround) {}
};

// Two nodes and one link in a pipeline without a roster: the test owns the
// nodes and they outlive the pipeline. The names are long enough for the
// name (measured at 20 pixels, drawn at 15) to leave visible margins, and
// have no descenders.
struct Graph {
    Graph(CPoint sourceAt, CPoint sinkAt, bool fromOutput)
        : source("FrameSourceNumberOne", 0, 1, sourceAt), sink("FrameSinkNumberTwo", 1, 0, sinkAt)
    {
        pipeline.AddProcessor(&source, false);
        pipeline.AddProcessor(&sink, false);
        SQnCadLinkInfo out{&source, 0, eOutputPin};
        SQnCadLinkInfo in{&sink, 0, eInputPin};
        link = fromOutput ? pipeline.NewLink(&out, &in, false) : pipeline.NewLink(&in, &out, false);
    }

    CDrawNode source;
    CDrawNode sink;
    CQnCadPipeline pipeline;
    CQnCadLink* link = nullptr;
};

int Mid(const CRect& r) { return (r.top + r.bottom) / 2; }

void ExpectBody(const Canvas& c, CDrawNode& node)
{
    const CRect v = node.ViewRect();
    const CRect body(v.left + 10, v.top, v.right - 10, v.bottom);
    SCOPED_TRACE(std::string(node.Name()));
    // Outline on the body's inner edge, right and bottom exclusive.
    for (int x = body.left; x < body.right; ++x) {
        EXPECT_EQ(kBlack, c.At(x, body.top)) << x;
        EXPECT_EQ(kBlack, c.At(x, body.bottom - 1)) << x;
    }
    for (int y = body.top; y < body.bottom; ++y) {
        EXPECT_EQ(kBlack, c.At(body.left, y)) << y;
        EXPECT_EQ(kBlack, c.At(body.right - 1, y)) << y;
    }
    // The 10-pixel margins beside the body stay the canvas where no pin is.
    EXPECT_EQ(kGround, c.At(v.left, v.bottom - 1));
    EXPECT_EQ(kGround, c.At(v.right - 1, v.bottom - 1));
    EXPECT_EQ(kGround, c.At(body.left - 1, v.bottom - 1));
    EXPECT_EQ(kGround, c.At(body.right, v.bottom - 1));

    // The name in black at the top, centred: the rows below a 15-pixel line
    // are the white fill, and the text leaves equal margins (within two
    // pixels: the glyphs' side bearings).
    int minX = body.right, maxX = body.left, maxY = body.top;
    for (int y = body.top + 1; y < body.bottom - 1; ++y)
        for (int x = body.left + 1; x < body.right - 1; ++x) {
            const COLORREF px = c.At(x, y);
            ASSERT_TRUE(px == kBlack || px == kWhite) << x << "," << y;
            if (px == kBlack) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    ASSERT_LE(minX, maxX) << "no name drawn";
    EXPECT_LT(maxY, body.top + 16);
    const int leftMargin = minX - (body.left + 1);
    const int rightMargin = (body.right - 2) - maxX;
    EXPECT_GT(leftMargin, 6);
    EXPECT_LE(std::abs(leftMargin - rightMargin), 2) << leftMargin << " " << rightMargin;
}

// A pin: a filled triangle from (left + 2, top) to (right, mid) to
// (left + 2, bottom) in the current pen, and a 2-pixel stub on the left.
void ExpectPin(const Canvas& c, const CRect& pin, COLORREF fill)
{
    const int mid = Mid(pin);
    EXPECT_EQ(kBlack, c.At(pin.left, mid));
    EXPECT_EQ(kBlack, c.At(pin.left + 1, mid));
    EXPECT_EQ(kBlack, c.At(pin.left + 2, pin.top));
    EXPECT_EQ(kBlack, c.At(pin.left + 2, pin.bottom));
    EXPECT_EQ(kBlack, c.At(pin.right, mid));
    for (int x = pin.left + 3; x < pin.right - 1; ++x)
        EXPECT_EQ(fill, c.At(x, mid)) << x;
    EXPECT_EQ(fill, c.At(pin.left + 4, mid - 2));
    EXPECT_EQ(fill, c.At(pin.left + 4, mid + 2));
    // Above the stub and before the triangle's flat side: untouched.
    EXPECT_NE(fill, c.At(pin.left, pin.top));
    EXPECT_NE(kBlack, c.At(pin.left + 1, pin.top));
}

// Every link pixel lies in the box spanned by the two end points and
// outside both node bodies, which are drawn over the links.
void ExpectLinkInside(const Canvas& c, Graph& g, CPoint a, CPoint b)
{
    const auto link = c.PointsOf(kPipelineLink);
    ASSERT_GT(link.size(), 50u);
    const CRect box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
    for (const CPoint& p : link) {
        EXPECT_TRUE(box.PtInRect(p)) << p.x << "," << p.y;
        for (CDrawNode* node : {&g.source, &g.sink}) {
            const CRect v = node->ViewRect();
            EXPECT_FALSE(CRect(v.left + 10, v.top, v.right - 10, v.bottom).PtInRect(p)) << p.x << "," << p.y;
        }
    }
}

bool LinkNear(const Canvas& c, CPoint p)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (c.At(p.x + dx, p.y + dy) == kPipelineLink)
                return true;
    return false;
}

// The picture the drawing rules give for a link from p1 to p2, worked out
// here: a one-pixel pen in the pipeline's link colour, one cubic Bezier
// leaving and entering horizontally when p1 is left of p2, vertically
// otherwise, then both nodes drawn over it.
std::vector<COLORREF> Expected(Graph& g, CPoint p1, CPoint p2)
{
    Canvas ref(520, 140);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, kPipelineLink);
    CPen* old = ref.dc()->SelectObject(&pen);
    const int midX = std::min(p1.x, p2.x) + std::abs(p1.x - p2.x) / 2;
    const int midY = std::min(p1.y, p2.y) + std::abs(p1.y - p2.y) / 2;
    const POINT horizontal[4] = {{p1.x, p1.y}, {midX, p1.y}, {midX, p2.y}, {p2.x, p2.y}};
    const POINT vertical[4] = {{p1.x, p1.y}, {p1.x, midY}, {p2.x, midY}, {p2.x, p2.y}};
    ref.dc()->PolyBezier(p1.x < p2.x ? horizontal : vertical, 4);
    ref.dc()->SelectObject(old);
    g.source.DrawSelf(ref.dc());
    g.sink.DrawSelf(ref.dc());
    return ref.Pixels();
}

// Output end left of the input end: the curve leaves the output pin's right
// edge and enters the input pin's left edge horizontally, in the pipeline's
// link colour, and the nodes drawn after it cover both end pixels.
TEST(CadDrawing, NodesPinsAndHorizontalLink)
{
    Canvas c(520, 140);
    Graph g(CPoint(10, 10), CPoint(300, 80), true);
    ASSERT_NE(nullptr, g.link);
    g.pipeline.DrawSelf(c.dc());

    ExpectBody(c, g.source);
    ExpectBody(c, g.sink);
    ExpectPin(c, g.sink.InputPinRect(0), kInputPin);
    ExpectPin(c, g.source.OutputPinRect(0), kOutputPin);

    const CRect out = g.source.OutputPinRect(0);
    const CRect in = g.sink.InputPinRect(0);
    const CPoint a(out.right, Mid(out));
    const CPoint b(in.left, Mid(in));
    EXPECT_EQ(kBlack, c.At(a.x, a.y)) << "the output pin's tip covers the start";
    EXPECT_EQ(kBlack, c.At(b.x, b.y)) << "the input pin's stub covers the end";
    for (int x = a.x + 1; x <= a.x + 3; ++x)
        EXPECT_EQ(kPipelineLink, c.At(x, a.y)) << x;
    for (int x = b.x - 3; x < b.x; ++x)
        EXPECT_EQ(kPipelineLink, c.At(x, b.y)) << x;
    // Half-way the curve passes midX = min + |dx| / 2 at the middle height.
    const int midX = a.x + (b.x - a.x) / 2;
    EXPECT_TRUE(LinkNear(c, CPoint(midX, (a.y + b.y) / 2)));
    ExpectLinkInside(c, g, a, b);
    EXPECT_EQ(Expected(g, a, b), c.Pixels());
}

// Output end right of the input end: the curve leaves and enters
// vertically.
TEST(CadDrawing, LinkBackwardsHasVerticalTangents)
{
    Canvas c(520, 140);
    Graph g(CPoint(300, 10), CPoint(20, 90), true);
    ASSERT_NE(nullptr, g.link);
    g.pipeline.DrawSelf(c.dc());

    const CRect out = g.source.OutputPinRect(0);
    const CRect in = g.sink.InputPinRect(0);
    const CPoint a(out.right, Mid(out));
    const CPoint b(in.left, Mid(in));
    ASSERT_GT(a.x, b.x);
    EXPECT_EQ(kBlack, c.At(a.x, a.y));
    for (int y = a.y + 1; y <= a.y + 2; ++y)
        EXPECT_EQ(kPipelineLink, c.At(a.x, y)) << y;
    for (int y = b.y - 2; y < b.y; ++y)
        EXPECT_EQ(kPipelineLink, c.At(b.x, y)) << y;
    EXPECT_TRUE(LinkNear(c, CPoint(b.x + (a.x - b.x) / 2, a.y + (b.y - a.y) / 2)));
    ExpectLinkInside(c, g, a, b);
    EXPECT_EQ(Expected(g, a, b), c.Pixels());
}

// A link made from the input pin (source) to the output pin (destination)
// runs from the left edge of the output pin's square to the right edge of
// the input pin's square, so it differs from the link made the other way.
TEST(CadDrawing, LinkFromInputPinRunsFromOutputLeftToInputRight)
{
    for (const auto& [sourceAt, sinkAt] : {std::pair{CPoint(10, 10), CPoint(300, 80)},
                                          std::pair{CPoint(300, 10), CPoint(20, 90)}}) {
        SCOPED_TRACE(sourceAt.x);
        Canvas forward(520, 140), backward(520, 140);
        Graph f(sourceAt, sinkAt, true);
        Graph b(sourceAt, sinkAt, false);
        ASSERT_NE(nullptr, f.link);
        ASSERT_NE(nullptr, b.link);
        ASSERT_EQ(eInputPin, b.link->Source()->m_pinType);
        f.pipeline.DrawSelf(forward.dc());
        b.pipeline.DrawSelf(backward.dc());
        const CRect out = b.source.OutputPinRect(0);
        const CRect in = b.sink.InputPinRect(0);
        EXPECT_EQ(Expected(b, CPoint(out.left, Mid(out)), CPoint(in.right, Mid(in))), backward.Pixels());
        EXPECT_NE(forward.Pixels(), backward.Pixels());
    }
}

// A click picks a link exactly where it is drawn: every pixel of the drawn
// curve hits it, and no point 5 or more pixels from every drawn pixel does,
// for curves with horizontal and vertical tangents, running up or down, made
// from either end.
TEST(CadDrawing, LinkIsPickedWhereItIsDrawnAndNowhereElse)
{
    struct Case {
        CPoint sourceAt;
        CPoint sinkAt;
        bool fromOutput;
    };
    const Case cases[] = {
        {CPoint(10, 10), CPoint(300, 80), true},  {CPoint(10, 80), CPoint(300, 10), true},
        {CPoint(300, 10), CPoint(20, 90), true},  {CPoint(300, 90), CPoint(20, 10), true},
        {CPoint(10, 10), CPoint(300, 80), false}, {CPoint(300, 10), CPoint(20, 90), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sourceAt.x << "," << k.sourceAt.y << " -> " << k.sinkAt.x << ","
                                        << k.sinkAt.y << (k.fromOutput ? " from output" : " from input"));
        Canvas c(520, 140);
        Graph g(k.sourceAt, k.sinkAt, k.fromOutput);
        ASSERT_NE(nullptr, g.link);
        g.link->SetColor(kPipelineLink);
        g.link->DrawSelf(c.dc());
        const auto drawn = c.PointsOf(kPipelineLink);
        ASSERT_GT(drawn.size(), 50u);
        for (CPoint p : drawn)
            EXPECT_TRUE(g.link->QueryPoint(p)->m_bHit) << "drawn " << p.x << "," << p.y;
        CRect box(drawn.front(), drawn.front());
        for (CPoint p : drawn)
            box |= CRect(p, CSize(1, 1));
        box.InflateRect(8, 8);
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const bool far = std::all_of(drawn.begin(), drawn.end(), [&](const CPoint& d) {
                    return (d.x - x) * (d.x - x) + (d.y - y) * (d.y - y) >= 25;
                });
                CPoint p(x, y);
                if (far) {
                    EXPECT_FALSE(g.link->QueryPoint(p)->m_bHit) << "away " << x << "," << y;
                }
            }
    }
}

} // namespace

namespace {

// A named node's name is drawn in the sans face of the rest of the canvas,
// at 15 pixels, centred at the top of its body.
TEST(CadDrawing, NameIsInTheSansFace)
{
    CDrawNode node("FrameSourceNumberOne", 1, 1, CPoint(10, 10));
    const CRect v = node.ViewRect();
    const CRect body(v.left + 10, v.top, v.right - 10, v.bottom);
    auto drawn = [&](const char* face) {
        Canvas c(v.right + 10, v.bottom + 10);
        c.dc()->Rectangle(&body);
        CAutoFont font{CString(face)};
        font.SetHeight(15);
        font.SetWeight(10);
        CFont* old = c.dc()->SelectObject(&font);
        c.dc()->SetBkMode(TRANSPARENT);
        CRect text = body;
        c.dc()->DrawText(node.Name(), &text, DT_CENTER);
        c.dc()->SelectObject(old);
        return c.Pixels();
    };
    Canvas c(v.right + 10, v.bottom + 10);
    node.DrawSelf(c.dc());
    // Inside the body (no pin reaches there) the picture is the name in
    // the sans face, not the serif one.
    std::vector<COLORREF> sans = drawn("Arial");
    std::vector<COLORREF> serif = drawn("Times New Roman");
    const std::vector<COLORREF> got = c.Pixels();
    ASSERT_EQ(got.size(), sans.size());
    const int w = v.right + 10;
    long sameSans = 0, sameSerif = 0, inBody = 0;
    for (int y = body.top + 1; y < body.bottom - 1; ++y)
        for (int x = body.left + 1; x < body.right - 1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            ++inBody;
            sameSans += got[i] == sans[i];
            sameSerif += got[i] == serif[i];
        }
    EXPECT_EQ(sameSans, inBody);
    EXPECT_LT(sameSerif, inBody);
}

} // namespace
