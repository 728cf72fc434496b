/*
 * Display node with one input and one output: each incoming frame is drawn into the picture area,
 * kept for repaints and passed on as the same object. With no view window it only logs to standard
 * error and still passes the frame on. DrawSelf repaints the outline, the last kept frame and both
 * pins.
 */
#include "QnCadDisplayThroughProcessor.h"

#include "QnCadBuildInRegistry.h"
#include "QnCadDisplayFrame.h"
#include "ShareClientDC.h"

#include <cstdio>

QN_CAD_BUILDIN_CLASS("DisplayThrough", CQnCadDisplayThroughProcessor);

CQnCadDisplayThroughProcessor::CQnCadDisplayThroughProcessor() {
    Name() = "DisplayThrough";
    m_description = "Display the input Image and pass it through the output pin";
    SetNumberOfInputOutputPin(1, 1);
    m_viewRect = QnCadDisplayViewRect();
    ResizeViewRect(m_viewRect);
}

CQnCadDisplayThroughProcessor::~CQnCadDisplayThroughProcessor() {}

bool CQnCadDisplayThroughProcessor::ProcessCode() {
    CDib* frame = GetDibFromInputSlot(0);
    if (m_pWndView == NULL) {
        fprintf(stderr, "CQnCadDisplayThroughProcessor::ProcessCode() m_pWndView is NULL\n");
    } else {
        {
            CRect picture = QnCadDisplayPictureRect(m_viewRect, 11);
            RecalcDrawingRect(picture);
            CShareClientDC dc(m_pWndView);
            // The same frame object is drawn and then handed to the output slot, so this node
            // never frees it.
            frame->Draw(&dc, picture);
        }
        // Lets DrawSelf repaint the last frame after the window is invalidated.
        m_shown.Keep(*frame);
    }
    SetDibToOutputSlot(0, frame);
    return true;
}

void CQnCadDisplayThroughProcessor::DrawSelf(CDC* pDC) {
    QnCadDrawDisplayFrame(pDC, m_viewRect, m_resizeHandleRect, "DisplayThrough");
    m_shown.Draw(pDC, QnCadDisplayPictureRect(m_viewRect, 11));
    DrawIoPin(pDC, InputPinRect(0), 0x000000C8);
    DrawIoPin(pDC, OutputPinRect(0), 0x00C80000);
}

bool CQnCadDisplayThroughProcessor::CanMouseResizeViewRect() {
    return true;
}

void CQnCadDisplayThroughProcessor::ResizeViewRect(CRect& rect) {
    m_viewRect = rect;
    CRect in = QnCadDisplayInputRect(rect, 0);
    CRect out = QnCadDisplayOutputRect(rect);
    SetInputPinRect(0, in);
    SetOutputPinRect(0, out);
    // The handle is the 10-pixel square at the view's bottom-right corner.
    m_resizeHandleRect = QnCadDisplayHandleRect(rect);
}
