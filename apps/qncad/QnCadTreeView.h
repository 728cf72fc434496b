// CQnCadTreeView: the left pane: every loaded plug-in with its class keys,
// read from the document's roster, the built-in pseudo-plug-in first. It
// rebuilds itself on the first update and whenever the document says the
// plug-in list changed. A class key dragged onto the canvas becomes a new
// node centred on the drop point; plug-in roots are not dragged, and no
// drag starts while the pipeline runs.
//
// The view's window is the tree control itself (CTreeView); the tree's
// begin-drag notification is reflected back to it. Threads: GUI thread only. Ownership: the view owns its image list and the
// drag image of the current or last drag.
#pragma once

#include "qnmfcgui.h"

class CQnCadDoc;

class CQnCadTreeView : public CTreeView {
    DECLARE_DYNCREATE(CQnCadTreeView)
public:
    CQnCadTreeView();
    ~CQnCadTreeView() override;

    CQnCadDoc* GetDocument() const;
    bool Dragging() const { return m_bDragging != 0; }
    // Rebuilds the whole tree from the roster.
    void FillTree();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Drop(CPoint point);

    int m_bDragging = 0;
    CImageList m_imageList;
    CImageList* m_pDragImage = nullptr;
    HTREEITEM m_hDragItem = nullptr;
    CWnd* m_pDropWnd = nullptr;
};
