#include "QnCadShownFrame.h"

#include <utility>

CQnCadShownFrame::CQnCadShownFrame() = default;

CQnCadShownFrame::~CQnCadShownFrame() = default;

void CQnCadShownFrame::Keep(CDib& frame) {
    if (!frame.IsValid())
        return;
    // Copied before the lock is taken, so a repaint never waits for the copy.
    auto copy = std::make_unique<CDib>();
    if (copy->Copy(frame))
        Adopt(copy.release());
}

void CQnCadShownFrame::Adopt(CDib* frame) {
    std::unique_ptr<CDib> kept(frame);
    // A frame without pixels drew nothing: the canvas still shows the one
    // before, and so does a repaint.
    if (!kept || !kept->IsValid())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::swap(kept, m_frame);
    }
    // The frame shown before is freed outside the lock.
}

bool CQnCadShownFrame::Draw(CDC* pDC, const CRect& picture) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_frame)
        return false;
    CRect rect = picture;
    return m_frame->Draw(pDC, rect) != FALSE;
}
