#include "QnCadTreeView.h"

#include "QnCadDoc.h"
#include "QnCadView.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CQnCadTreeView, CView)

BEGIN_MESSAGE_MAP(CQnCadTreeView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_NOTIFY(TVN_BEGINDRAG, CQnCadTreeView::kTreeId, OnBeginDrag)
END_MESSAGE_MAP()

CQnCadTreeView::CQnCadTreeView() = default;

CQnCadTreeView::~CQnCadTreeView()
{
    delete m_pDragImage;
}

CQnCadDoc* CQnCadTreeView::GetDocument() const
{
    return dynamic_cast<CQnCadDoc*>(m_pDocument);
}

int CQnCadTreeView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    CRect client;
    GetClientRect(&client);
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, client,
                       this, kTreeId))
        return -1;
    m_imageList.Create(IDB_TREE_IMAGES, 16, 1, RGB(255, 255, 255));
    m_tree.SetImageList(&m_imageList, TVSIL_NORMAL);
    FillTree();
    return 0;
}

void CQnCadTreeView::OnSize(UINT, int cx, int cy)
{
    if (m_tree.GetSafeHwnd())
        m_tree.MoveWindow(0, 0, cx, cy);
}

void CQnCadTreeView::OnDraw(CDC*) {}

void CQnCadTreeView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
}

void CQnCadTreeView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CQnCadDoc* doc = GetDocument();
    if (doc && doc->m_bDllListChanged) {
        FillTree();
        doc->m_bDllListChanged = false;
    }
    CView::OnUpdate(pSender, lHint, pHint);
}

void CQnCadTreeView::FillTree()
{
    CQnCadDoc* doc = GetDocument();
    if (!doc || !m_tree.GetSafeHwnd())
        return;
    CStringArray dlls;
    doc->Roster().GetLoadedDllName(dlls);
    m_tree.DeleteAllItems();
    for (int i = 0; i < dlls.GetSize(); ++i) {
        CString dll = dlls[i];
        HTREEITEM parent = m_tree.InsertItem(dll, 0, 0);
        CStringArray keys;
        doc->Roster().GetIpNameByDllName(dll, keys);
        for (int k = 0; k < keys.GetSize(); ++k)
            m_tree.InsertItem(keys[k], 1, 1, parent);
        m_tree.Expand(parent, TVE_EXPAND);
    }
}

void CQnCadTreeView::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    CQnCadDoc* doc = GetDocument();
    if (!doc || doc->Pipeline().IsRunning())
        return;
    auto* info = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    m_hDragItem = info->itemNew.hItem;
    m_tree.SelectItem(m_hDragItem);
    m_tree.SelectDropTarget(nullptr);
    if (!m_hDragItem || m_tree.ItemHasChildren(m_hDragItem))
        return;
    delete m_pDragImage;
    m_pDragImage = m_tree.CreateDragImage(m_hDragItem);
    if (!m_pDragImage)
        return;
    m_pDragImage->BeginDrag(0, CPoint(8, 8));
    CPoint start = info->ptDrag;
    m_tree.ClientToScreen(&start);
    CImageList::DragEnter(nullptr, start);
    m_bDragging = 1;
    m_pDropWnd = &m_tree;
    SetCapture();
}

void CQnCadTreeView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        CPoint screen = point;
        ClientToScreen(&screen);
        CImageList::DragMove(screen);
        CImageList::DragShowNolock(FALSE);
        m_tree.SelectDropTarget(nullptr);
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
    CView::OnMouseMove(nFlags, point);
}

void CQnCadTreeView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        m_tree.SelectDropTarget(nullptr);
        CImageList::DragLeave(nullptr);
        CImageList::EndDrag();
        ReleaseCapture();
        m_bDragging = 0;
        Drop(point);
    }
    CView::OnLButtonUp(nFlags, point);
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
            if (rect.PtInRect(screen))
                canvas = view;
        }
    }
    if (!canvas)
        return;
    const CString key = m_tree.GetItemText(m_hDragItem);
    HTREEITEM parent = m_tree.GetParentItem(m_hDragItem);
    if (!parent)
        return;
    const CString dll = m_tree.GetItemText(parent);
    CQnCadProcessor* node = doc->Pipeline().NewProcessor(key, dll, false);
    if (!node)
        return;
    doc->SetModifiedFlag();
    CPoint at = screen;
    canvas->ScreenToClient(&at);
    canvas->PlaceNode(node, at, true);
}
