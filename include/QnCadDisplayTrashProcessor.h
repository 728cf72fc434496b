// CQnCadDisplayTrashProcessor ("DisplayTrash"): draws each frame into its
// own rectangle on the canvas, then deletes it. A sink: no output pin.
//
// Threads: ProcessCode runs on the node's thread and draws through
// CShareClientDC; DrawSelf and ResizeViewRect run on the GUI thread.
#pragma once

#include "QnCadProcessor.h"
#include "QnCadShownFrame.h"

class AFX_EXT_CLASS CQnCadDisplayTrashProcessor : public CQnCadProcessor {
public:
    CQnCadDisplayTrashProcessor();
    ~CQnCadDisplayTrashProcessor() override;

    void DrawSelf(CDC* pDC) override;
    bool CanMouseResizeViewRect() override;
    void ResizeViewRect(CRect& rect) override;

protected:
    bool ProcessCode() override;

    // The last frame drawn, drawn again by DrawSelf.
    CQnCadShownFrame m_shown;
};
