/*
 * Display node with one input and no output, so a frame reaching it goes no further. Each frame is
 * drawn into the picture area and handed to m_shown for repaints; with no view window it is
 * deleted at once. Either way the frame's life ends at this node.
 */
#include "QnCadDisplayTrashProcessor.h"

#include "QnCadBuildInRegistry.h"
#include "QnCadDisplayFrame.h"
#include "ShareClientDC.h"

#include <cstdio>

QN_CAD_BUILDIN_CLASS("DisplayTrash", CQnCadDisplayTrashProcessor);

CQnCadDisplayTrashProcessor::CQnCadDisplayTrashProcessor() {
    Name() = "DisplayTrash";
    m_description = "Display the input Image and Destroy(free memory) it";
    SetNumberOfInputOutputPin(1, 0);
    m_viewRect = QnCadDisplayViewRect();
    ResizeViewRect(m_viewRect);
}

CQnCadDisplayTrashProcessor::~CQnCadDisplayTrashProcessor() {}

bool CQnCadDisplayTrashProcessor::ProcessCode() {
    CDib* frame = GetDibFromInputSlot(0);
    if (m_pWndView == NULL) {
        fprintf(stderr, "CQnCadDisplayTrashProcessor::ProcessCode() m_pWndView is NULL\n");
    } else {
        {
            CRect picture = QnCadDisplayPictureRect(m_viewRect, 11);
            RecalcDrawingRect(picture);
            CShareClientDC dc(m_pWndView);
            frame->Draw(&dc, picture);
        }
        // Kept for repaints instead of a copy; the one kept before is freed.
        m_shown.Adopt(frame);
        // Returning here keeps the adopted frame from being deleted below.
        return true;
    }
    // With no view there is nothing to show, so the frame is freed here.
    delete frame;
    return true;
}

void CQnCadDisplayTrashProcessor::DrawSelf(CDC* pDC) {
    QnCadDrawDisplayFrame(pDC, m_viewRect, m_resizeHandleRect, "DisplayTrash");
    m_shown.Draw(pDC, QnCadDisplayPictureRect(m_viewRect, 11));
    DrawIoPin(pDC, InputPinRect(0), 0x000000C8);
}

bool CQnCadDisplayTrashProcessor::CanMouseResizeViewRect() {
    return true;
}

// With no output pin, only the input pin and the handle follow the view.
void CQnCadDisplayTrashProcessor::ResizeViewRect(CRect& rect) {
    m_viewRect = rect;
    CRect in = QnCadDisplayInputRect(rect, 0);
    SetInputPinRect(0, in);
    m_resizeHandleRect = QnCadDisplayHandleRect(rect);
}
