/*
 * A sink node where a frame's path ends. It has one input and no output, and each step clears the
 * frame from its input slot.
 */
#include "QnCadImageTrashProcessor.h"

#include "QnCadBuildInRegistry.h"

QN_CAD_BUILDIN_CLASS("Trash", CQnCadImageTrashProcessor);

CQnCadImageTrashProcessor::CQnCadImageTrashProcessor() {
    Name() = "Trash";
    m_description = "Destroy(Free memory) input Image";
    SetNumberOfInputOutputPin(1, 0);
    m_viewRect.SetRect(0, 0, 40, 28);
    CRect in(0, 8, 10, 18);
    SetInputPinRect(0, in);
}

CQnCadImageTrashProcessor::~CQnCadImageTrashProcessor() {}

bool CQnCadImageTrashProcessor::ProcessCode() {
    // With no output pin the frame has nowhere else to go; clearing the slot is the node's whole
    // step.
    m_inputSlot.ClearAt(0);
    return true;
}

void CQnCadImageTrashProcessor::DrawSelf(CDC* pDC) {
    const int l = m_viewRect.left;
    const int t = m_viewRect.top;
    // A box to the right of the pin with both diagonals drawn across it.
    pDC->MoveTo(l + 11, t);
    pDC->LineTo(l + 40, t);
    pDC->LineTo(l + 40, t + 28);
    pDC->LineTo(l + 11, t + 28);
    pDC->LineTo(l + 11, t);
    pDC->LineTo(l + 40, t + 28);
    pDC->MoveTo(l + 40, t);
    pDC->LineTo(l + 11, t + 28);
    DrawIoPin(pDC, InputPinRect(0), 0x000000FF);
}
