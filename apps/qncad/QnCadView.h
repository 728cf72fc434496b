// CQnCadView: the canvas, the right pane of the main frame. It draws the
// document's pipeline and stops the pipeline when a node thread posts the
// stop request (WM_USER+1).
//
// Threads: GUI thread only; node threads reach it only by PostMessage and
// by drawing through their own DCs.
#pragma once

#include "qnmfcgui.h"

class CQnCadDoc;

// What node threads post to ask for the pipeline to stop.
#define WM_QNCAD_STOP (WM_USER + 1)

class CQnCadView : public CScrollView {
    DECLARE_DYNCREATE(CQnCadView)
public:
    CQnCadDoc* GetDocument() const;
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ResetScrollSizes();
};
