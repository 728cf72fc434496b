#include "QnCadTreeView.h"

#include "QnCadDoc.h"

namespace {
constexpr UINT kTreeId = 1;
}

IMPLEMENT_DYNCREATE(CQnCadTreeView, CView)

BEGIN_MESSAGE_MAP(CQnCadTreeView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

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
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS, client, this,
                       kTreeId))
        return -1;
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
    Rebuild();
}

void CQnCadTreeView::OnUpdate(CView*, LPARAM, CObject*)
{
    CQnCadDoc* doc = GetDocument();
    if (doc && doc->m_bDllListChanged) {
        doc->m_bDllListChanged = false;
        Rebuild();
    }
}

void CQnCadTreeView::Rebuild()
{
    CQnCadDoc* doc = GetDocument();
    if (!doc || !m_tree.GetSafeHwnd())
        return;
    m_tree.DeleteAllItems();
    CStringArray dlls;
    doc->Roster().GetLoadedDllName(dlls);
    for (int i = 0; i < dlls.GetSize(); ++i) {
        CString dll = dlls[i];
        HTREEITEM parent = m_tree.InsertItem(dll);
        CStringArray keys;
        doc->Roster().GetIpNameByDllName(dll, keys);
        for (int k = 0; k < keys.GetSize(); ++k)
            m_tree.InsertItem(keys[k], parent);
        m_tree.Expand(parent, TVE_EXPAND);
    }
}
