/*
 * A source node with no input. Each step it makes a new 24-bit frame of the configured size, draws
 * an ellipse filling it, writes the frame count in the centre and sends the frame out. Width and
 * height are read once at the start of each step, so a size changed in the config dialog applies
 * from the next frame. The size is saved, loaded and edited through the shared qncad frame-size
 * helpers.
 */
#include "QnCadImageGeneratorProcessor.h"

#include "QnCadBuildInRegistry.h"
#include "QnCadFrameSize.h"
#include "qnbase.h"

#include <cstdio>

QN_CAD_BUILDIN_CLASS("FrameGenerator", CQnCadImageGeneratorProcessor);

CQnCadImageGeneratorProcessor::CQnCadImageGeneratorProcessor() : m_width(80), m_height(60) {
    Name() = "FrameGenerator";
    m_description =
        "Generate sample image, the size of the image can be configured with config button";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(0, 1);
    m_viewRect.SetRect(0, 0, 40, 28);
    CRect out(30, 9, 40, 19);
    SetOutputPinRect(0, out);
}

CQnCadImageGeneratorProcessor::~CQnCadImageGeneratorProcessor() {}

bool CQnCadImageGeneratorProcessor::ProcessCode() {
    // Both are read before the allocation, so the frame and the drawing rect use the same pair
    // even if the dialog changes them meanwhile.
    const int width = m_width.load(std::memory_order_relaxed);
    const int height = m_height.load(std::memory_order_relaxed);
    CDib* frame = new CDib;
    if (!frame->Create24Bits(width, height)) {
        fprintf(stderr, "Fail to create DIB\n");
        delete frame;
        return false;
    }
    {
        // The DC lives only in this scope, so it is gone before the frame is handed to the output
        // slot.
        CDibDC dc(NULL, frame);
        CRect whole(0, 0, width, height);
        dc.Ellipse(&whole);
        CString number;
        // The number drawn is FrameCount(), so successive frames can be told apart downstream.
        number.Format("%d", FrameCount());
        dc.DrawText(number, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SetDibToOutputSlot(0, frame);
    return true;
}

void CQnCadImageGeneratorProcessor::DrawSelf(CDC* pDC) {
    const int l = m_viewRect.left;
    const int t = m_viewRect.top;
    pDC->MoveTo(l, t);
    pDC->LineTo(l + 29, t);
    pDC->LineTo(l + 29, t + 28);
    pDC->LineTo(l, t + 28);
    pDC->LineTo(l, t);
    pDC->Ellipse(l + 1, t + 1, l + 28, t + 27);
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
}

bool CQnCadImageGeneratorProcessor::SaveSelf(CArchive& ar) {
    CQnCadProcessor::SaveSelf(ar);
    // The size follows the base record, in the order LoadSelf reads it.
    qncad::SaveFrameSize(ar, m_width, m_height);
    return true;
}

bool CQnCadImageGeneratorProcessor::LoadSelf(CArchive& ar) {
    CQnCadProcessor::LoadSelf(ar);
    qncad::LoadFrameSize(ar, m_width, m_height);
    return true;
}

bool CQnCadImageGeneratorProcessor::ConfigSelf() {
    qncad::ConfigFrameSize(m_width, m_height);
    return true;
}
