// CMainFrame: QnCAD's main window: the static splitter with the plug-in
// tree (left, 150 wide, at least 50) and the canvas (right).
//
// Threads: GUI thread only. The frame deletes itself when its window goes.
#pragma once

#include "QnCadSplitter.h"
#include "qnmfcgui.h"

class CQnCadView;
class CQnCadTreeView;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CQnCadSplitter& Splitter() { return m_wndSplitter; }
    CQnCadTreeView* TreeView();
    CQnCadView* CanvasView();

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    BOOL OnCreateSplitterClient(CCreateContext* pContext);
    DECLARE_MESSAGE_MAP()

private:
    CQnCadSplitter m_wndSplitter;
};
