// CView: a child of a frame showing a document; a click makes it active.
#include "qnmfcgui/docview.h"
#include "qnmfcgui/print.h"
#include "qnmfcgui/winapi.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CView::CView() = default;

// OnDestroy normally detaches the view already; this covers a view deleted while still attached.
CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

// Returns the nearest CFrameWnd among all ancestors, so a view inside a splitter or another child
// window still finds its frame.
CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(w))
            return f;
    return nullptr;
}

int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // The document comes from the create context; without one the view starts with no document.
    auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    CFrameWnd* frame = GetParentFrame();
    // The frame's active view is cleared before the window goes, so the frame keeps no pointer to
    // it.
    if (frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    // Views delete themselves once their window is gone, so they must be created with new.
    delete this;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    // OnPrepareDC runs before OnDraw so subclasses can move the origin, as CScrollView does.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // With no known page count, a job prints one page unless the view says more.
    if (pInfo)
        pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    // Only the view being activated takes focus, and only when it has a window.
    if (bActivate && pActivateView == this && GetSafeHwnd())
        SetFocus();
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A click chooses which view commands go to, before the view sees it.
        if (CFrameWnd* frame = GetParentFrame())
            frame->SetActiveView(this);
        break;
    // WM_INITIALUPDATE is consumed here and not passed on to CWnd.
    case WM_INITIALUPDATE:
        OnInitialUpdate();
        return 0;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Unhandled commands go on to the document, which passes them to its template.
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Replaces the child with id nID in pFrame by a new view of pViewClass on the same document. The
// new view takes the old window's place, or the frame's whole client area when there is no such
// child. Returns the new view, or nullptr on failure with the old one still in place.
CView* QnReplaceView(CFrameWnd* pFrame, CRuntimeClass* pViewClass, UINT nID)
{
    if (!pFrame || !pViewClass)
        return nullptr;
    CWnd* oldWnd = pFrame->GetDlgItem(static_cast<int>(nID));
    auto* oldView = dynamic_cast<CView*>(oldWnd);
    CWnd* parent = oldWnd ? oldWnd->GetParent() : pFrame;
    CRect rect;
    if (oldWnd) {
        oldWnd->GetWindowRect(&rect);
        // The old window's screen rectangle is turned into coordinates in its parent's client
        // area.
        parent->ScreenToClient(&rect);
    } else {
        pFrame->GetClientRect(&rect);
    }
    CCreateContext context;
    context.m_pNewViewClass = pViewClass;
    context.m_pCurrentDoc = oldView ? oldView->GetDocument() : pFrame->GetActiveDocument();
    context.m_pCurrentFrame = pFrame;
    CObject* obj = pViewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(obj);
    if (!view) {
        delete obj;
        return nullptr;
    }
    // The new view is made under a free id first so the old one still
    // answers to nID if creation fails.
    const UINT tempId = nID + 0x100;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, parent, tempId, &context))
        return nullptr;
    // Keep the document alive while its last old view goes.
    CDocument* doc = context.m_pCurrentDoc;
    BOOL autoDelete = FALSE;
    if (doc) {
        autoDelete = doc->m_bAutoDelete;
        doc->m_bAutoDelete = FALSE;
    }
    // The frame stops pointing at the old view before that view is destroyed.
    if (pFrame->GetActiveView() == oldView)
        pFrame->SetActiveView(nullptr, FALSE);
    if (oldWnd)
        oldWnd->DestroyWindow();
    if (doc)
        doc->m_bAutoDelete = autoDelete;
    // The old window is gone, so the new view can take over nID.
    view->SetDlgCtrlID(static_cast<int>(nID));
    view->SendMessage(WM_INITIALUPDATE);
    pFrame->SetActiveView(view);
    pFrame->RecalcLayout();
    return view;
}
