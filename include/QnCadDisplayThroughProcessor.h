// CQnCadDisplayThroughProcessor ("DisplayThrough"): draws each frame into
// its own rectangle on the canvas and passes the frame on unchanged.
//
// Threads: ProcessCode runs on the node's thread and draws through
// CShareClientDC, so display nodes draw one at a time; DrawSelf and
// ResizeViewRect run on the GUI thread while the graph is not edited.
#pragma once

#include "QnCadProcessor.h"
#include "QnCadShownFrame.h"

class AFX_EXT_CLASS CQnCadDisplayThroughProcessor : public CQnCadProcessor {
public:
    CQnCadDisplayThroughProcessor();
    ~CQnCadDisplayThroughProcessor() override;

    void DrawSelf(CDC* pDC) override;
    bool CanMouseResizeViewRect() override;
    void ResizeViewRect(CRect& rect) override;

protected:
    bool ProcessCode() override;

    // The last frame drawn, drawn again by DrawSelf.
    CQnCadShownFrame m_shown;
};
