// The math nodes' drawing at a few decisive pixels: the triangle, the plus
// and minus marks, text marks, the pin colours, and the DC's background
// mode left as it was.
#include "MathNodes.h"
#include "memory_canvas.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const COLORREF kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kBlue = 0xFF0000;
const int kX = 20, kY = 10;

template <class Node> std::unique_ptr<qntest::MemoryCanvas> Drawn()
{
    auto canvas = std::make_unique<qntest::MemoryCanvas>(80, 50, kWhite);
    Node node;
    CPoint at(kX, kY);
    node.SetViewPosition(at);
    canvas->dc()->SetBkMode(OPAQUE);
    node.DrawSelf(canvas->dc());
    EXPECT_EQ(canvas->dc()->GetBkMode(), OPAQUE);
    return canvas;
}

TEST(MathGlyphs, TriangleAndPins)
{
    auto c = Drawn<CQnCadSubtractProcessor>();
    // Apex, top and bottom corners of the triangle, and a point of its back.
    EXPECT_EQ(c->At(kX + 33, kY + 12), kBlack);
    EXPECT_EQ(c->At(kX + 9, kY), kBlack);
    EXPECT_EQ(c->At(kX + 9, kY + 20), kBlack);
    // The minus, and nothing of a plus above it.
    EXPECT_EQ(c->At(kX + 16, kY + 12), kBlack);
    EXPECT_EQ(c->At(kX + 16, kY + 9), kWhite);
    // Pins: blue output, red inputs, the middle of each triangle.
    EXPECT_EQ(c->At(kX + 38, kY + 12), kBlue);
    EXPECT_EQ(c->At(kX + 4, kY + 4), kRed);
    EXPECT_EQ(c->At(kX + 4, kY + 20), kRed);
    // Outside the view nothing is drawn.
    EXPECT_EQ(c->Count(kWhite, 0, 0, 80, kY), 80 * kY);
}

TEST(MathGlyphs, PlusAndOneInputPin)
{
    auto add = Drawn<CQnCadAddProcessor>();
    EXPECT_EQ(add->At(kX + 16, kY + 9), kBlack);
    EXPECT_EQ(add->At(kX + 13, kY + 12), kBlack);
    EXPECT_EQ(add->At(kX + 19, kY + 12), kBlack);

    auto scale = Drawn<CQnCadScaleProcessor>();
    EXPECT_EQ(scale->At(kX + 4, kY + 12), kRed);
    EXPECT_EQ(scale->Count(kRed, kX, kY, kX + 8, kY + 8), 0);
}

TEST(MathGlyphs, TextMarksAreDrawnWithoutABackground)
{
    // Inside the triangle, where only the mark can put pixels.
    auto inside = [](qntest::MemoryCanvas& c) { return c.Count(kWhite, kX + 12, kY + 4, kX + 28, kY + 20); };
    auto xorNode = Drawn<CQnCadXorProcessor>();
    auto orNode = Drawn<CQnCadOrProcessor>();
    auto negation = Drawn<CQnCadNegationProcessor>();
    auto shift = Drawn<CQnCadLeftShiftProcessor>();
    const int all = 16 * 16;
    for (auto* c : {xorNode.get(), orNode.get(), negation.get(), shift.get()}) {
        const int white = inside(*c);
        EXPECT_LT(white, all - 2);
        // A filled text background would leave almost nothing white.
        EXPECT_GT(white, all / 2);
    }
    EXPECT_NE(xorNode->Pixels(), orNode->Pixels());
    // "Negation" and "Not" share one drawing.
    EXPECT_EQ(negation->Pixels(), Drawn<CQnCadNotProcessor>()->Pixels());
}

} // namespace
