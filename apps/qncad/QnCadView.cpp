#include "QnCadView.h"

#include "QnCadDoc.h"

IMPLEMENT_DYNCREATE(CQnCadView, CScrollView)

CQnCadDoc* CQnCadView::GetDocument() const
{
    return dynamic_cast<CQnCadDoc*>(m_pDocument);
}

void CQnCadView::ResetScrollSizes()
{
    CQnCadDoc* doc = GetDocument();
    const CSize total = doc ? CSize(doc->m_canvasWidth, doc->m_canvasHeight) : CSize(1000, 1000);
    SetScrollSizes(MM_TEXT, total);
}

void CQnCadView::OnInitialUpdate()
{
    ResetScrollSizes();
    CScrollView::OnInitialUpdate();
    if (CQnCadDoc* doc = GetDocument())
        doc->UpdateStatusPanes();
}

void CQnCadView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    ResetScrollSizes();
    CScrollView::OnUpdate(pSender, lHint, pHint);
}

void CQnCadView::OnDraw(CDC* pDC)
{
    CQnCadDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->Pipeline().DrawSelf(pDC);
    doc->UpdateStatusPanes();
}

LRESULT CQnCadView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QNCAD_STOP) {
        CQnCadDoc* doc = GetDocument();
        if (doc && doc->Pipeline().IsRunning())
            doc->OnPipelineStop();
        return 0;
    }
    return CScrollView::WindowProc(message, wParam, lParam);
}
