/*
 * Turns the view's own window into a tree control when it is created and lends its handle to the
 * embedded m_tree. m_tree gives the handle back on WM_NCDESTROY and in the destructor. A mouse
 * activation makes the view its frame's active view.
 */
#include "qnmfcgui/treeview.h"

#include "../controls/ctlimpl.h"
#include "qnmfcgui/frame.h"

IMPLEMENT_DYNCREATE(CTreeView, CView)

BEGIN_MESSAGE_MAP(CTreeView, CView)
ON_WM_CREATE()
END_MESSAGE_MAP()

CTreeView::CTreeView() = default;

CTreeView::~CTreeView()
{
    // The handle is the view's: the tree object must not destroy it.
    m_tree.m_hWnd = nullptr;
}

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_CHILD | WS_VISIBLE | WS_BORDER;
    return CView::PreCreateWindow(cs);
}

int CTreeView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // A failed attach fails window creation.
    if (!qn::gui::AttachControl(this, "SysTreeView32", "", static_cast<DWORD>(lpcs->style), nullptr))
        return -1;
    m_tree.m_hWnd = m_hWnd;
    return 0;
}

void CTreeView::OnDraw(CDC*) {}

LRESULT CTreeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // WM_MOUSEACTIVATE is answered here with 0 and never reaches CView::WindowProc.
    case WM_MOUSEACTIVATE:
        if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this)
            frame->SetActiveView(this);
        return 0;
    case WM_NCDESTROY:
        m_tree.m_hWnd = nullptr;
        break;
    default:
        break;
    }
    return CView::WindowProc(message, wParam, lParam);
}
