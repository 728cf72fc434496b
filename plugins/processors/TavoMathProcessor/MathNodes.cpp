/*
 * Provides the seventeen math nodes. Each node draws a triangle with a mark and pins, and its
 * ProcessCode turns its input frames into an output. Negation, Not and Scale rewrite their one
 * input frame in place. They use the qnmath row kernels when GetRows gives direct rows, and
 * otherwise work pixel by pixel through CDibImage; either way they pass the same frame on. The
 * fourteen two-input classes come from one macro that ties a key, a rule type from MathRules.h and
 * a mark to CombineInputs. CombineInputs builds a new frame over the shared top-left area, fills
 * it byte by byte and deletes both inputs.
 */
#include "MathNodes.h"

#include "MathRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

// One-input nodes --------------------------------------------------------

CQnCadNegationProcessor::CQnCadNegationProcessor() { LayoutFixed("Negation", 1); }

void CQnCadNegationProcessor::DrawSelf(CDC* pDC)
{
    DrawTriangleFrame(pDC);
    DrawTextMark(pDC, 16, 3, "a");
    DrawTextMark(pDC, 11, 8, "~");
    DrawPins(pDC);
}

bool CQnCadNegationProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    CDibImage image(frame);
    CDibImage::SRows rows;
    // GetRows fills rows and reports true when the pixel bytes can be walked directly as rows;
    // otherwise the node falls back to per-pixel access.
    if (image.GetRows(rows)) {
        qnmath::InvertRows(rows);
    } else {
        const int count = image.GetPixelCount();
        // For a pixel that fits in 24 bits, subtracting from 0xFFFFFF inverts all three channels
        // at once with no borrow between them: 0x10FF00 gives 0xEF00FF.
        for (int i = 0; i < count; ++i)
            image.SetPixel(i, 0xFFFFFFu - image.GetPixel(i));
    }
    // The changed input frame itself is the output; nothing new is allocated.
    PassOn(frame);
    return true;
}

CQnCadNotProcessor::CQnCadNotProcessor() { LayoutFixed("Not", 1); }

// Same drawing as Negation; the two nodes differ only in key and in the fallback expression.
void CQnCadNotProcessor::DrawSelf(CDC* pDC)
{
    DrawTriangleFrame(pDC);
    DrawTextMark(pDC, 16, 3, "a");
    DrawTextMark(pDC, 11, 8, "~");
    DrawPins(pDC);
}

bool CQnCadNotProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    CDibImage image(frame);
    CDibImage::SRows rows;
    // On channel bytes ~c is 255 - c: the same kernel as "Negation".
    if (image.GetRows(rows)) {
        qnmath::InvertRows(rows);
    } else {
        const int count = image.GetPixelCount();
        // The mask drops the bits above the three channels that ~ sets, so 0x10FF00 gives
        // 0xEF00FF, as in Negation.
        for (int i = 0; i < count; ++i)
            image.SetPixel(i, ~image.GetPixel(i) & 0xFFFFFFu);
    }
    PassOn(frame);
    return true;
}

CQnCadScaleProcessor::CQnCadScaleProcessor() { LayoutFixed("Scale", 1); }

void CQnCadScaleProcessor::DrawSelf(CDC* pDC)
{
    DrawTriangleFrame(pDC);
    DrawTextMark(pDC, 11, 3, "#a");
    DrawPins(pDC);
}

bool CQnCadScaleProcessor::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    CDibImage image(frame);
    CDibImage::SRows rows;
    if (image.GetRows(rows)) {
        // c / maximum is 1 where c is the maximum and 0 below it.
        int maximum[3];
        // ChannelMaxima zeroes maximum before scanning, so the array needs no initialiser here.
        qnmath::ChannelMaxima(rows, maximum);
        // For example, with a red maximum of 200, red bytes of 200 become 1 and all other red
        // bytes become 0.
        qnmath::MarkMaxima(rows, maximum);
        PassOn(frame);
        return true;
    }
    // The fallback makes two passes, because every quotient depends on maxima taken over the whole
    // frame.
    const int count = image.GetPixelCount();
    DWORD maximum[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const DWORD p = image.GetPixel(i);
        // Channel c is the byte at bit 8c, lowest first.
        for (int c = 0; c < 3; ++c)
            maximum[c] = std::max(maximum[c], (p >> (8 * c)) & 0xFF);
    }
    for (int i = 0; i < count; ++i) {
        const DWORD p = image.GetPixel(i);
        DWORD r = 0;
        for (int c = 0; c < 3; ++c) {
            // A channel that is black everywhere stays black rather than
            // dividing by zero.
            if (maximum[c] != 0)
                r |= (((p >> (8 * c)) & 0xFF) / maximum[c]) << (8 * c);
        }
        // Bits of p above the three channels are not copied into r.
        image.SetPixel(i, r);
    }
    PassOn(frame);
    return true;
}

// Two-input nodes --------------------------------------------------------

namespace {

// A new 24-bit frame exactly as NewFrame makes it, except that the pixel
// bytes are left for the caller, who writes every one of them: clearing
// them first was a pass over the frame for nothing.
CDib* NewFrameToFill(int width, int height)
{
    // On failure the half-made object is deleted, so a NULL result leaves the caller nothing to
    // free.
    CDib* frame = new CDib;
    if (!frame->Create24BitsToFill(width, height)) {
        delete frame;
        return NULL;
    }
    return frame;
}

} // namespace

// Every two-input node has two input pins; key must match its entry in the plug-in's class list.
CQnCadTwoInputMath::CQnCadTwoInputMath(const char* key) { LayoutFixed(key, 2); }

void CQnCadTwoInputMath::DrawSelf(CDC* pDC)
{
    DrawTriangleFrame(pDC);
    DrawMark(pDC);
    DrawPins(pDC);
}

// CombineBytes is instantiated only for the fourteen rules listed in MathRows.cpp, so a new Rule
// needs a line there too.
template <class Rule> bool CQnCadTwoInputMath::CombineInputs()
{
    CDib* a = GetDibFromInputSlot(0);
    CDib* b = GetDibFromInputSlot(1);
    // Only the common top-left area is combined: inputs of 640x480 and 320x600 give a 320x480
    // result.
    const int w = std::min(a->Width(), b->Width());
    const int h = std::min(a->Height(), b->Height());
    // When no frame can be made, nothing is passed on, but the inputs are still deleted below.
    if (CDib* result = NewFrameToFill(w, h)) {
        CDibImage ia(a), ib(b), ir(result);
        CDibImage::SRows ra, rb, out;
        ia.GetRows(ra);
        ib.GetRows(rb);
        ir.GetRows(out);
        // Rows of three-byte pixels are read where they lie; any other
        // input row is first gathered into three-byte pixels, as GetPixel
        // reads them.
        std::vector<BYTE> spare[2];
        // Returns row y of an input as 3*w bytes. It lends the frame's own row when that row
        // already has this layout and fills buffer otherwise. Each input has its own buffer, so
        // both pointers stay valid through one CombineBytes call.
        auto row = [&](CDibImage& image, const CDibImage::SRows& rows, std::vector<BYTE>& buffer,
                       int y) -> const BYTE* {
            if (rows.bytesPerPixel == 3)
                return rows.Row(y);
            buffer.resize(std::size_t(3) * w);
            BYTE* q = buffer.data();
            // For four-byte pixels, the fourth byte of each pixel is dropped.
            if (rows.bytesPerPixel == 4) {
                const BYTE* p = rows.Row(y);
                for (int x = 0; x < w; ++x, p += 4, q += 3)
                    q[0] = p[0], q[1] = p[1], q[2] = p[2];
            } else {
                for (int x = 0; x < w; ++x, q += 3) {
                    const DWORD c = image.GetPixel(x, y);
                    q[0] = BYTE(c >> 16), q[1] = BYTE(c >> 8), q[2] = BYTE(c);
                }
            }
            return buffer.data();
        };
        // Frames of one shape without padding are one run each: the rule
        // then goes over them in memory order in one call.
        auto same = [&](const CDibImage::SRows& r) {
            // An equal step with out also means equal padding, so the three runs line up byte for
            // byte.
            return r.bytesPerPixel == 3 && r.width == w && r.height == h && r.step == out.step;
        };
        // For example, 100x50 frames with no row padding take one call over 15000 bytes instead of
        // 50 calls of 300.
        if (out.IsOneRun() && same(ra) && same(rb)) {
            qnmath::CombineBytes<Rule>(ra.Lowest(), rb.Lowest(), out.Lowest(), std::ptrdiff_t(3) * w * h);
        } else {
            for (int y = 0; y < h; ++y)
                qnmath::CombineBytes<Rule>(row(ia, ra, spare[0], y), row(ib, rb, spare[1], y), out.Row(y), 3 * w);
        }
        PassOn(result);
    }
    // Runs on both paths, after the inputs are last read.
    DeleteInputs();
    return true;
}

// Defines the constructor, ProcessCode and DrawMark of one class declared by
// QN_MATH_TWO_INPUT_CLASS; Mark is a statement list run with pDC in scope.
#define QN_MATH_TWO_INPUT_BODY(Class, Key, Rule, Mark)                                                   \
    Class::Class() : CQnCadTwoInputMath(Key) {}                                                          \
    bool Class::ProcessCode() { return CombineInputs<qnmath::Rule>(); }                                  \
    void Class::DrawMark(CDC* pDC) { Mark; }

// Single-character marks sit two units further right than two-character ones (13 against 11).
#define QN_CHAR_MARK(text) DrawTextMark(pDC, 13, 3, text)
#define QN_SHIFT_MARK(text) DrawTextMark(pDC, 11, 3, text)

QN_MATH_TWO_INPUT_BODY(CQnCadXorProcessor, "Xor", SXor, QN_CHAR_MARK("^"))
QN_MATH_TWO_INPUT_BODY(CQnCadAndProcessor, "And", SAnd, QN_CHAR_MARK("&"))
QN_MATH_TWO_INPUT_BODY(CQnCadOrProcessor, "Or", SOr, QN_CHAR_MARK("|"))
QN_MATH_TWO_INPUT_BODY(CQnCadAddProcessor, "Add", SAdd,
                       DrawLine(pDC, 16, 8, 16, 16); DrawLine(pDC, 12, 12, 20, 12))
QN_MATH_TWO_INPUT_BODY(CQnCadSubtractProcessor, "Subtract", SSubtract, DrawLine(pDC, 12, 12, 20, 12))
QN_MATH_TWO_INPUT_BODY(CQnCadAbsSubtractProcessor, "AbsoluteSubtract", SAbsSubtract,
                       DrawTextMark(pDC, 16, 3, "|"); DrawTextMark(pDC, 11, 8, "-"))
QN_MATH_TWO_INPUT_BODY(CQnCadMultiplyProcessor, "Multiply", SMultiply, QN_CHAR_MARK("x"))
QN_MATH_TWO_INPUT_BODY(CQnCadDivProcessor, "Divide", SDivide, QN_CHAR_MARK("/"))
QN_MATH_TWO_INPUT_BODY(CQnCadModProcessor, "Modulus", SModulus, QN_CHAR_MARK("%"))
QN_MATH_TWO_INPUT_BODY(CQnCadGreaterProcessor, "Greater", SGreater, QN_CHAR_MARK(">"))
QN_MATH_TWO_INPUT_BODY(CQnCadLessProcessor, "Less", SLess, QN_CHAR_MARK("<"))
QN_MATH_TWO_INPUT_BODY(CQnCadEqualProcessor, "Equal", SEqual, QN_CHAR_MARK("="))
QN_MATH_TWO_INPUT_BODY(CQnCadLeftShiftProcessor, "LeftShift", SLeftShift, QN_SHIFT_MARK("<<"))
QN_MATH_TWO_INPUT_BODY(CQnCadRightShiftProcessor, "RightShift", SRightShift, QN_SHIFT_MARK(">>"))
