#include "MainFrame.h"

#include "QnCadDoc.h"
#include "QnCadTreeView.h"
#include "QnCadView.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    // The base frame would put one view in the client area; the splitter
    // takes its place.
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    return OnCreateSplitterClient(context) ? 0 : -1;
}

BOOL CMainFrame::OnCreateSplitterClient(CCreateContext* pContext)
{
    if (!m_wndSplitter.CreateStatic(this, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CQnCadTreeView), CSize(100, 100), pContext) ||
        !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CQnCadView), CSize(100, 100), pContext)) {
        m_wndSplitter.DestroyWindow();
        return FALSE;
    }
    m_wndSplitter.SetColumnInfo(0, 150, 50);
    SetActiveView(CanvasView(), FALSE);
    return TRUE;
}

// The canvas must not go while node threads still draw on it: the pipeline
// is stopped before the frame's windows are destroyed.
void CMainFrame::OnDestroy()
{
    if (auto* doc = dynamic_cast<CQnCadDoc*>(GetActiveDocument())) {
        if (doc->Pipeline().IsRunning())
            doc->OnPipelineStop();
    }
    CFrameWnd::OnDestroy();
}

CQnCadTreeView* CMainFrame::TreeView()
{
    return dynamic_cast<CQnCadTreeView*>(m_wndSplitter.GetPane(0, 0));
}

CQnCadView* CMainFrame::CanvasView()
{
    return dynamic_cast<CQnCadView*>(m_wndSplitter.GetPane(0, 1));
}
