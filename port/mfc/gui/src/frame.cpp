// CFrameWnd: layout of bars and pane, view activation, command routing.
#include "qnmfcgui/docview.h"
#include "qnmfcgui/resource.h"
#include "qnmfcgui/splitter.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/winthread.h"

#include <algorithm>
#include <cstring>

// The application's built-in commands (docview/appdoc.cpp).
BOOL QnAppFrameworkCommand(CWinApp* app, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_INITMENUPOPUP()
ON_COMMAND_RANGE(ID_NEXT_PANE, ID_PREV_PANE, OnNextPaneCmd)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
{WM_COMMAND, CN_COMMAND, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, QN_THUNK(self_->OnBarCheck(a_.nID))},
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString title;
    if (const char* s = QnFindString(nullptr, nIDResource)) {
        const char* nl = std::strchr(s, '\n');
        title = nl ? CString(s).Left(static_cast<int>(nl - s)) : CString(s);
    }
    m_strTitle = title;
    if (QnFindMenu(nullptr, nIDResource))
        m_menu.LoadMenu(nIDResource);
    const CRect rect(0, 0, 640, 480);
    return Create(nullptr, title, dwDefaultStyle, rect, pParentWnd, nullptr, 0, pContext);
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR, DWORD dwExStyle, CCreateContext* pContext)
{
    if (lpszWindowName && m_strTitle.IsEmpty())
        m_strTitle = lpszWindowName;
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle & ~WS_CHILD, rect, pParentWnd, 0, pContext);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    return OnCreateClient(lpcs, context) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    CObject* obj = pContext->m_pNewViewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(obj);
    if (!wnd) {
        delete obj;
        return nullptr;
    }
    CRect client;
    GetClientRect(&client);
    CWnd* parent = this;
    if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, client, parent, nID, pContext)) {
        // A view that failed creation has already deleted itself in PostNcDestroy.
        return nullptr;
    }
    return wnd;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (old == pViewNew)
        return;
    m_pViewActive = pViewNew;
    if (bNotify && old)
        old->OnActivateView(FALSE, pViewNew, old);
    if (bNotify && pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::AddBar(CWnd* pBar, BarSide side)
{
    RemoveBar(pBar);
    m_bars.push_back({pBar, side});
    RecalcLayout();
}

void CFrameWnd::RemoveBar(CWnd* pBar)
{
    m_bars.erase(std::remove_if(m_bars.begin(), m_bars.end(), [&](const Bar& b) { return b.wnd == pBar; }),
                 m_bars.end());
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CRect r;
    GetClientRect(&r);
    for (const Bar& b : m_bars) {
        if (!b.wnd->GetSafeHwnd() || !b.wnd->IsWindowVisible())
            continue;
        CRect br;
        b.wnd->GetClientRect(&br);
        const int h = br.Height(), w = br.Width();
        switch (b.side) {
        case barTop:
            b.wnd->MoveWindow(r.left, r.top, r.Width(), h);
            r.top += h;
            break;
        case barBottom:
            b.wnd->MoveWindow(r.left, r.bottom - h, r.Width(), h);
            r.bottom -= h;
            break;
        case barLeft:
            b.wnd->MoveWindow(r.left, r.top, w, r.Height());
            r.left += w;
            break;
        case barRight:
            b.wnd->MoveWindow(r.right - w, r.top, w, r.Height());
            r.right -= w;
            break;
        }
    }
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->MoveWindow(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void CFrameWnd::ShowControlBar(CWnd* pBar, BOOL bShow, BOOL)
{
    if (!pBar || !pBar->GetSafeHwnd())
        return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CWnd* bar = GetDlgItem(static_cast<int>(pCmdUI->m_nID));
    if (!bar) {
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(bar->IsWindowVisible() ? 1 : 0);
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CWnd* bar = GetDlgItem(static_cast<int>(nID));
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsWindowVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    m_strMessage = lpszText ? lpszText : "";
    if (CWnd* status = GetDlgItem(AFX_IDW_STATUS_BAR))
        status->SetWindowText(m_strMessage);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    const char* s = QnFindString(nullptr, nID);
    SetMessageText(s ? s : "");
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    return app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) ||
           QnAppFrameworkCommand(app, nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F6) {
        SendMessage(WM_COMMAND, ID_NEXT_PANE, 0);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (!m_pViewActive) {
        // The first pane is the view itself or, in a splitter, its pane (0, 0),
        // which carries the same id one level down.
        CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST);
        while (pane && !dynamic_cast<CView*>(pane))
            pane = pane->GetDlgItem(AFX_IDW_PANE_FIRST);
        if (auto* view = dynamic_cast<CView*>(pane))
            SetActiveView(view, FALSE);
    }
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    OnUpdateFrameTitle(TRUE);
    RecalcLayout();
    if (bMakeVisible) {
        CWinApp* app = AfxGetApp();
        ShowWindow(app && app->m_pMainWnd == this ? app->m_nCmdShow : SW_SHOW);
        UpdateWindow();
    }
    (void)pDoc;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle)
        return;
    CDocument* doc = GetActiveDocument();
    CString title = doc ? doc->GetTitle() + " - " + m_strTitle : m_strTitle;
    CString now;
    GetWindowText(now);
    if (now != title)
        SetWindowText(title);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    const bool isMain = app && app->m_pMainWnd == this;
    if (isMain) {
        if (!app->SaveAllModified())
            return;
    } else if (CDocument* doc = GetActiveDocument()) {
        if (!doc->CanCloseFrame(this))
            return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    m_pViewActive = nullptr;
    m_bars.clear();
    CWnd::OnDestroy();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

void CFrameWnd::PostNcDestroy()
{
    delete this;
}

BOOL CFrameWnd::SetMenu(CMenu* pMenu)
{
    m_menu.DestroyMenu();
    if (pMenu && pMenu->GetSafeHmenu())
        m_menu.Attach(pMenu->Detach());
    return TRUE;
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !pPopupMenu)
        return;
    const UINT count = pPopupMenu->GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        const UINT id = pPopupMenu->GetMenuItemID(static_cast<int>(i));
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        CQnMenuCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = i;
        ui.m_nIndexMax = count;
        ui.m_pMenu = pPopupMenu;
        ui.DoUpdate(this, TRUE);
    }
}

void CFrameWnd::OnNextPaneCmd(UINT nID)
{
    if (auto* splitter = dynamic_cast<CSplitterWnd*>(GetDlgItem(AFX_IDW_PANE_FIRST)))
        splitter->ActivateNext(nID == ID_PREV_PANE);
}
