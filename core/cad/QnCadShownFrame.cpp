#include "QnCadShownFrame.h"

#include <cstring>
#include <utility>

CQnCadShownFrame::CQnCadShownFrame() = default;

CQnCadShownFrame::~CQnCadShownFrame() = default;

namespace {

// Copies frame's pixels into into's own block when both have the same
// header and colour table (and so blocks of one size). False, and into
// unchanged, otherwise.
bool CopyPixels(CDib& into, CDib& frame) {
    if (!into.IsValid() || GlobalSize(into.m_hDib) != GlobalSize(frame.m_hDib))
        return false;
    const char* from = reinterpret_cast<const char*>(frame.m_lpbi);
    char* to = reinterpret_cast<char*>(into.m_lpbi);
    const std::size_t head = static_cast<std::size_t>(FindDIBBits(frame.m_lpbi) - from);
    if (static_cast<std::size_t>(FindDIBBits(into.m_lpbi) - to) != head || std::memcmp(to, from, head) != 0)
        return false;
    std::memcpy(to + head, from + head, GlobalSize(frame.m_hDib) - head);
    into.m_roi = frame.m_roi;
    into.m_fileName = frame.m_fileName;
    return true;
}

} // namespace

void CQnCadShownFrame::Keep(CDib& frame) {
    if (!frame.IsValid())
        return;
    // Copied before the lock is taken, so a repaint never waits for the copy;
    // into the frame shown before the last one when it has the same format,
    // so a running stream touches no fresh pages.
    std::unique_ptr<CDib> copy = std::move(m_spare);
    if (!copy || !CopyPixels(*copy, frame)) {
        copy = std::make_unique<CDib>();
        if (!copy->Copy(frame))
            return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::swap(copy, m_frame);
    }
    // No longer drawn: Draw reads only the frame held, under the lock.
    m_spare = std::move(copy);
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
