/*
 * Lists each loaded plug-in library as a parent item with its processor names as children. The
 * user can drag a child onto the canvas view to create that node. The tree is built at creation
 * and rebuilt on any update after the document sets m_bDllListChanged. A drag starts at
 * TVN_BEGINDRAG, is carried by mouse capture and image moves, and ends at the button release,
 * where Drop asks the pipeline for a new processor and places it at the release point.
 */
#include "QnCadTreeView.h"

#include "QnCadDoc.h"
#include "QnCadView.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CQnCadTreeView, CTreeView)

BEGIN_MESSAGE_MAP(CQnCadTreeView, CTreeView)
ON_WM_CREATE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
END_MESSAGE_MAP()

CQnCadTreeView::CQnCadTreeView() = default;

CQnCadTreeView::~CQnCadTreeView()
{
    // The view owns the most recent drag image; each new drag deletes the previous one.
    delete m_pDragImage;
}

CQnCadDoc* CQnCadTreeView::GetDocument() const
{
    return dynamic_cast<CQnCadDoc*>(m_pDocument);
}

BOOL CQnCadTreeView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    return CTreeView::PreCreateWindow(cs);
}

int CQnCadTreeView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CTreeView::OnCreate(lpcs) == -1)
        return -1;
    // Sixteen-pixel images with white treated as transparent. In FillTree, index 0 marks library
    // items and index 1 marks processor items.
    m_imageList.Create(IDB_TREE_IMAGES, 16, 1, RGB(255, 255, 255));
    GetTreeCtrl().SetImageList(&m_imageList, TVSIL_NORMAL);
    FillTree();
    return 0;
}

void CQnCadTreeView::OnInitialUpdate()
{
    CTreeView::OnInitialUpdate();
}

void CQnCadTreeView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CQnCadDoc* doc = GetDocument();
    // The tree is rebuilt only when the flag is set, and the flag is then cleared. Other updates
    // therefore keep the tree's selection and expansion.
    if (doc && doc->m_bDllListChanged) {
        FillTree();
        doc->m_bDllListChanged = false;
    }
    CTreeView::OnUpdate(pSender, lHint, pHint);
}

void CQnCadTreeView::FillTree()
{
    CQnCadDoc* doc = GetDocument();
    CTreeCtrl& tree = GetTreeCtrl();
    // Does nothing without a document or a live window.
    if (!doc || !GetSafeHwnd())
        return;
    CStringArray dlls;
    doc->Roster().GetLoadedDllName(dlls);
    // Cleared and then refilled, and each library item is expanded so its processors show at once.
    tree.DeleteAllItems();
    for (int i = 0; i < dlls.GetSize(); ++i) {
        CString dll = dlls[i];
        HTREEITEM parent = tree.InsertItem(dll, 0, 0);
        CStringArray keys;
        doc->Roster().GetIpNameByDllName(dll, keys);
        for (int k = 0; k < keys.GetSize(); ++k)
            tree.InsertItem(keys[k], 1, 1, parent);
        tree.Expand(parent, TVE_EXPAND);
    }
}

void CQnCadTreeView::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    CQnCadDoc* doc = GetDocument();
    // No drag starts while the pipeline runs.
    if (!doc || doc->Pipeline().IsRunning())
        return;
    auto* info = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    CTreeCtrl& tree = GetTreeCtrl();
    m_hDragItem = info->itemNew.hItem;
    tree.SelectItem(m_hDragItem);
    tree.SelectDropTarget(nullptr);
    // Library items have children and cannot be dragged; only processor leaves start a drag.
    if (!m_hDragItem || tree.ItemHasChildren(m_hDragItem))
        return;
    delete m_pDragImage;
    m_pDragImage = tree.CreateDragImage(m_hDragItem);
    if (!m_pDragImage)
        return;
    // The image is held at its point (8,8), which is the middle of a 16-pixel icon.
    m_pDragImage->BeginDrag(0, CPoint(8, 8));
    CPoint start = info->ptDrag;
    ClientToScreen(&start);
    CImageList::DragEnter(nullptr, start);
    m_bDragging = 1;
    m_pDropWnd = this;
    // Capture sends the moves and the release here even while the cursor is over the canvas.
    SetCapture();
}

void CQnCadTreeView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        CTreeCtrl& tree = GetTreeCtrl();
        CPoint screen = point;
        ClientToScreen(&screen);
        CImageList::DragMove(screen);
        // The image is hidden while the drop target is cleared and the view under the cursor is
        // looked up, then shown again.
        CImageList::DragShowNolock(FALSE);
        tree.SelectDropTarget(nullptr);
        m_pDropWnd = nullptr;
        POSITION pos = GetDocument() ? GetDocument()->GetFirstViewPosition() : nullptr;
        while (pos) {
            CView* view = GetDocument()->GetNextView(pos);
            CRect rect;
            view->GetWindowRect(&rect);
            if (rect.PtInRect(screen))
                m_pDropWnd = view;
        }
        CImageList::DragShowNolock(TRUE);
    }
    CTreeView::OnMouseMove(nFlags, point);
}

void CQnCadTreeView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        GetTreeCtrl().SelectDropTarget(nullptr);
        CImageList::DragLeave(nullptr);
        CImageList::EndDrag();
        ReleaseCapture();
        // The drag state is ended before Drop runs, so capture is released even when the drop is
        // refused.
        m_bDragging = 0;
        Drop(point);
    }
    CTreeView::OnLButtonUp(nFlags, point);
}

// The window under the release point is found among the document's views
// (the layer has no WindowFromPoint); the point is then taken into the
// canvas's own client coordinates.
void CQnCadTreeView::Drop(CPoint point)
{
    CQnCadDoc* doc = GetDocument();
    if (!doc || !m_hDragItem)
        return;
    CPoint screen = point;
    ClientToScreen(&screen);
    CQnCadView* canvas = nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        auto* view = dynamic_cast<CQnCadView*>(doc->GetNextView(pos));
        CRect rect;
        if (view) {
            view->GetWindowRect(&rect);
            // If several views contain the point, the last matching canvas is kept.
            if (rect.PtInRect(screen))
                canvas = view;
        }
    }
    if (!canvas)
        return;
    CTreeCtrl& tree = GetTreeCtrl();
    const CString key = tree.GetItemText(m_hDragItem);
    HTREEITEM parent = tree.GetParentItem(m_hDragItem);
    // A library item has no parent and is never dropped.
    if (!parent)
        return;
    const CString dll = tree.GetItemText(parent);
    CQnCadProcessor* node = doc->Pipeline().NewProcessor(key, dll, false);
    if (!node)
        return;
    // The document is marked modified once the node exists, before it is placed.
    doc->SetModifiedFlag();
    CPoint at = screen;
    // The screen point is converted into the canvas's own client coordinates.
    canvas->ScreenToClient(&at);
    canvas->PlaceNode(node, at, true);
}
