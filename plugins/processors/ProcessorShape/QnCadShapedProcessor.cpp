/*
 * Gives a fixed node its pins and rectangles, draws it at offsets from the view's current top-left
 * corner, so the drawing follows the node when it moves, and moves frames between slots: a
 * ProcessCode forwards its frame with PassOn, or fills a NewFrame and passes that on.
 */
#include "QnCadShapedProcessor.h"

void CQnCadShapedProcessor::LayoutFixed(const char* key, int nIn)
{
    Name() = key;
    SetNumberOfInputOutputPin(nIn, 1);
    // Drawing and ProcessCode reach these pins by index: a record with
    // other counts is damage.
    FixPinCounts();
    m_viewRect.SetRect(0, 0, 42, 24);
    CRect out(34, 8, 42, 16);
    SetOutputPinRect(0, out);
    // Any count but 1 gets the two-input layout: 8-pixel squares at the top and the bottom of the
    // left edge.
    if (nIn == 1) {
        CRect in(0, 8, 8, 16);
        SetInputPinRect(0, in);
    } else {
        CRect top(0, 0, 8, 8), bottom(0, 16, 8, 24);
        SetInputPinRect(0, top);
        SetInputPinRect(1, bottom);
    }
    m_resizeHandleRect.SetRectEmpty();
}

void CQnCadShapedProcessor::DrawTriangleFrame(CDC* pDC)
{
    const int x = m_viewRect.left, y = m_viewRect.top;
    // The tip is at (33, 12), the middle of the output pin's band from 8 to 16.
    pDC->MoveTo(x + 9, y);
    pDC->LineTo(x + 33, y + 12);
    pDC->LineTo(x + 9, y + 24);
    pDC->LineTo(x + 9, y);
}

void CQnCadShapedProcessor::DrawRectFrame(CDC* pDC, int right)
{
    const int x = m_viewRect.left, y = m_viewRect.top;
    // Starts at x 9, just right of the input pins, which cover x 0 to 8.
    pDC->Rectangle(x + 9, y, x + right, y + 24);
}

void CQnCadShapedProcessor::DrawTextMark(CDC* pDC, int x, int y, const char* text)
{
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(m_viewRect.left + x, m_viewRect.top + y, text);
    pDC->SetBkMode(oldMode);
}

void CQnCadShapedProcessor::DrawLine(CDC* pDC, int x0, int y0, int x1, int y1)
{
    pDC->MoveTo(m_viewRect.left + x0, m_viewRect.top + y0);
    pDC->LineTo(m_viewRect.left + x1, m_viewRect.top + y1);
}

void CQnCadShapedProcessor::DrawPins(CDC* pDC)
{
    DrawIoPin(pDC, m_outputPins[0].m_rect, 0x00FF0000);
    for (int i = 0; i < NumberOfInputPin(); ++i)
        DrawIoPin(pDC, m_inputPins[i].m_rect, 0x000000FF);
}

void CQnCadShapedProcessor::PassOn(CDib* frame)
{
    m_outputSlot.SetAt(0, frame, false);
}

CDib* CQnCadShapedProcessor::NewFrame(int width, int height)
{
    CDib* frame = new CDib;
    // Any result but 1 frees the frame, so the caller gets NULL and nothing is kept.
    if (frame->Create24Bits(width, height, NULL) != 1) {
        delete frame;
        return NULL;
    }
    return frame;
}

void CQnCadShapedProcessor::DeleteInputs()
{
    for (int i = 0; i < NumberOfInputPin(); ++i) {
        // Deleting a NULL pointer does nothing; clearing the slot afterwards keeps the freed frame
        // from being reached again.
        delete GetDibFromInputSlot(i);
        m_inputSlot.SetAt(i, NULL, false);
    }
}
