// CTreeView: a view whose window is itself a tree control.
//
// The view is created like any view (a frame's or splitter's CreateView
// with a CCreateContext); its window behaves as a "SysTreeView32" control
// made with the view's style, so a derived class adds TVS_ styles in
// PreCreateWindow, and, in OnCreate after CTreeView::OnCreate, fills the
// tree through GetTreeCtrl(). The tree's notifications go to the view's
// parent, which reflects them back: the view handles them with
// ON_NOTIFY_REFLECT(TVN_BEGINDRAG, ...) and the like. A click in the tree
// makes the view the frame's active view. While a window holds the mouse
// capture (a drag started on TVN_BEGINDRAG), the tree's mouse moves and
// the left button's release come to that window as WM_MOUSEMOVE and
// WM_LBUTTONUP.
//
// Threads: GUI thread only, as the tree control.
#pragma once

#include "qnmfcgui/commctrl.h"
#include "qnmfcgui/docview.h"

class AFX_EXT_CLASS CTreeView : public CView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView();
    ~CTreeView() override;

    // The tree control of this view's window; valid while the window lives
    // (before creation and after destruction its calls fail).
    CTreeCtrl& GetTreeCtrl() const { return m_tree; }

    // Adds the default view style (WS_CHILD, WS_VISIBLE, WS_BORDER).
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The control paints itself.
    void OnDraw(CDC* pDC) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return QnControlDefWindowProc(this, message, wParam, lParam);
    }

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    DECLARE_MESSAGE_MAP()

private:
    // The tree calls of this same window: shares the handle, never owns it.
    mutable CTreeCtrl m_tree;
};
