// CQnCadShownFrame: the last frame a display node drew on the canvas, kept
// so the node can draw it again when the canvas repaints. A node thread
// draws its frames straight into the canvas window; any repaint of the
// canvas (a save, a dialog closed over it, a scroll) erases them, and
// without a copy the node stayed blank until its next frame, or for good
// once the graph had stopped.
//
// Threads: Keep and Adopt run on the node's thread, Draw on the GUI thread
// while the node runs; the held frame is swapped and drawn under the
// object's own lock, never while a drawing lock of the canvas is held on
// the node's side, so the two locks are never taken in opposite orders.
#pragma once

#include "qnbase.h"
#include "qnmfcgui.h"

#include <memory>
#include <mutex>

class AFX_EXT_CLASS CQnCadShownFrame {
public:
    CQnCadShownFrame();
    ~CQnCadShownFrame();
    CQnCadShownFrame(const CQnCadShownFrame&) = delete;
    CQnCadShownFrame& operator=(const CQnCadShownFrame&) = delete;

    // Keeps a copy of frame (the caller keeps frame). A frame without
    // pixels draws nothing, so the one kept before stays. The copy goes
    // into the block of the frame kept before the last when that has the
    // same format.
    void Keep(CDib& frame);
    // Keeps frame itself, which the caller gives up (deleted at once when
    // it has no pixels).
    void Adopt(CDib* frame);
    // Draws the kept frame stretched into picture as the node drew it;
    // nothing before the first frame. True when a frame was drawn.
    bool Draw(CDC* pDC, const CRect& picture);

private:
    std::mutex m_lock;
    std::unique_ptr<CDib> m_frame; // under m_lock
    std::unique_ptr<CDib> m_spare; // the node's thread's only: the next copy's place
};
