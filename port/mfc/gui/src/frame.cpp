// CFrameWnd: layout of bars and pane, view activation, command routing.
#include "qnmfcgui/accel.h"
#include "qnmfcgui/bars.h"
#include "qnmfcgui/docview.h"
#include "qnmfcgui/resource.h"
#include "qnmfcgui/splitter.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/winthread.h"

#include "guibridge.h"
#include "menubar.h"
#include "menufill.h"
#include "wndtable.h"

#include <QWidget>

#include <algorithm>
#include <cstring>

// The application's built-in commands (docview/appdoc.cpp).
BOOL QnAppFrameworkCommand(CWinApp* app, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

// The map routes ID_VIEW_TOOLBAR and ID_VIEW_STATUS_BAR to OnBarCheck through ON_COMMAND_EX, so a
// FALSE return (no bar with that id) lets the command keep routing to other handlers.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_INITMENUPOPUP()
ON_WM_MENUCHAR()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_COMMAND_RANGE(ID_NEXT_PANE, ID_PREV_PANE, OnNextPaneCmd)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // OnDestroy already deletes and nulls the menu bar, so this delete only acts for a frame whose
    // window never reached OnDestroy.
    delete m_pMenuBar;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString title;
    // The title is the resource string up to its first newline, so "App\nDoc\n..." gives "App"; a
    // string without a newline is taken whole.
    if (const char* s = QnFindString(nullptr, nIDResource)) {
        const char* nl = std::strchr(s, '\n');
        title = nl ? CString(s).Left(static_cast<int>(nl - s)) : CString(s);
    }
    m_strTitle = title;
    // m_hMenuDefault is set only when a menu resource exists and loads; otherwise the frame has no
    // menu and no menu bar is drawn.
    if (QnFindMenu(nullptr, nIDResource) && m_menu.LoadMenu(nIDResource))
        m_hMenuDefault = m_menu.GetSafeHmenu();
    LoadAccelTable(MAKEINTRESOURCE(nIDResource));
    // Without a placement of its own a frame opens as a desktop user
    // expects: two thirds of the screen, centred (a program that keeps its
    // placement moves it afterwards).
    const SIZE screen = qn::gui::ScreenSize();
    // Worked sizes: a 1920x1080 screen gives 1280x720 at (320, 180); an 800x600 screen gives the
    // 640x480 minimum at (80, 60); a screen narrower than 640 puts the frame at x 0. An unknown
    // screen size keeps 640x480 at the origin.
    CRect rect(0, 0, 640, 480);
    if (screen.cx > 0 && screen.cy > 0) {
        const int w = std::max(640, static_cast<int>(screen.cx * 2 / 3));
        const int h = std::max(480, static_cast<int>(screen.cy * 2 / 3));
        rect.SetRect(std::max(0, static_cast<int>(screen.cx - w) / 2), std::max(0, static_cast<int>(screen.cy - h) / 2),
                     0, 0);
        rect.right = rect.left + w;
        rect.bottom = rect.top + h;
    }
    // m_strTitle is already set here, so Create does not replace it with the window name.
    return Create(nullptr, title, dwDefaultStyle, rect, pParentWnd, nullptr, 0, pContext);
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName)
{
    HACCEL table = ::LoadAccelerators(nullptr, lpszResourceName);
    // A failed load leaves any earlier table in place.
    if (table)
        m_hAccelTable = table;
    return table != nullptr;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR, DWORD dwExStyle, CCreateContext* pContext)
{
    if (lpszWindowName && m_strTitle.IsEmpty())
        m_strTitle = lpszWindowName;
    // WS_CHILD is stripped, so a frame is always created as a top-level window whatever style it
    // is given.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle & ~WS_CHILD, rect, pParentWnd, 0, pContext);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // Qt gives a click on the menu bar (or any part of the frame no child
    // covers) to the frame: the canvas would lose the keyboard, and the
    // commands that follow it (Print) their state.
    qn::gui::TakeNoFocusFromClicks(m_hWnd);
    if (m_menu.GetSafeHmenu())
        DrawMenuBar();
    // The create context travels as the CREATESTRUCT's lpCreateParams; a client that fails to
    // build returns -1, which aborts the whole window creation.
    auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    return OnCreateClient(lpcs, context) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // With no view class there is nothing to make, and creation still succeeds.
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
    // The object made from the view class is deleted here when it is not a window, since nothing
    // else holds it.
    if (!wnd) {
        delete obj;
        return nullptr;
    }
    CRect client;
    GetClientRect(&client);
    CWnd* parent = this;
    // The view starts on the whole client area and takes nID as its child id, which is how
    // GetDlgItem(AFX_IDW_PANE_FIRST) finds it; RecalcLayout later moves it clear of the bars.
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
    // The new view is stored before either notification, so both handlers already see it as the
    // frame's active view; the old view is told first.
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

void CFrameWnd::AddBar(CControlBar* pBar, BarSide side)
{
    // Removing first keeps each bar listed once; re-adding moves it to the end of the list, which
    // makes it the innermost bar on its side.
    RemoveBar(pBar);
    m_bars.push_back({pBar, side});
    static const DWORD kAlign[] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};
    // kAlign is indexed by the BarSide value in the order top, bottom, left, right, the same order
    // kSides and LoadBarState's range check use.
    pBar->m_dwStyle = (pBar->m_dwStyle & ~static_cast<DWORD>(CBRS_ALIGN_ANY)) | kAlign[side];
    RecalcLayout();
}

void CFrameWnd::RemoveBar(CControlBar* pBar)
{
    m_bars.erase(std::remove_if(m_bars.begin(), m_bars.end(), [&](const Bar& b) { return b.bar == pBar; }),
                 m_bars.end());
}

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    // Only the alignment bits are kept.
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT)
{
    if (!pBar)
        return;
    static const struct {
        UINT id;
        DWORD align;
        BarSide side;
    } kSides[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP, barTop},
                  {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM, barBottom},
                  {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT, barLeft},
                  {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT, barRight}};
    const DWORD allowed = pBar->m_dwDockStyle & m_dwDockStyle;
    for (const auto& k : kSides)
        if (nDockBarID ? nDockBarID == k.id : (pBar->m_dwStyle & allowed & k.align) != 0) {
            AddBar(pBar, k.side);
            return;
        }
    // An unknown nonzero id docks nothing; with no id and no matching alignment the bar goes to
    // the first allowed side, and to none when nothing is allowed.
    if (nDockBarID)
        return;
    for (const auto& k : kSides)
        if (allowed & k.align) {
            AddBar(pBar, k.side);
            return;
        }
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    for (const Bar& b : m_bars)
        if (b.bar->GetSafeHwnd() && static_cast<UINT>(b.bar->GetDlgCtrlID()) == nID)
            return b.bar;
    return nullptr;
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CRect r;
    GetClientRect(&r);
    // The menu bar takes the top strip before any control bar.
    if (m_pMenuBar) {
        m_pMenuBar->Place(r.left, r.top, r.Width());
        r.top += m_pMenuBar->Height();
    }
    // Top and bottom bars span the frame; left and right ones fit between.
    for (int pass = 0; pass < 2; ++pass) {
        // Within a side, earlier bars sit further out. Example: an 800x600 client with a 20-pixel
        // menu, a 28-pixel top bar, a 22-pixel bottom bar and a 100-wide left bar gives the left
        // bar y 48 to 578 and the pane x 100 to 800, y 48 to 578.
        for (const Bar& b : m_bars) {
            const bool horz = b.side == barTop || b.side == barBottom;
            if (horz != (pass == 0) || !b.bar->GetSafeHwnd() || !b.bar->IsWindowVisible())
                continue;
            // Dynamic bars are asked for their size with length -1; sizes are then clamped to at
            // least zero.
            const CSize size = (b.bar->m_dwStyle & CBRS_SIZE_DYNAMIC)
                                   ? b.bar->CalcDynamicLayout(-1, horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK)
                                   : b.bar->CalcFixedLayout(TRUE, horz);
            const int h = std::max<LONG>(0, size.cy), w = std::max<LONG>(0, size.cx);
            switch (b.side) {
            case barTop:
                b.bar->MoveWindow(r.left, r.top, r.Width(), h);
                r.top += h;
                break;
            case barBottom:
                b.bar->MoveWindow(r.left, r.bottom - h, r.Width(), h);
                r.bottom -= h;
                break;
            case barLeft:
                b.bar->MoveWindow(r.left, r.top, w, std::max(0, r.Height()));
                r.left += w;
                break;
            case barRight:
                b.bar->MoveWindow(r.right - w, r.top, w, std::max(0, r.Height()));
                r.right -= w;
                break;
            }
        }
    }
    // The pane gets whatever the menu and bars leave, never a negative size.
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->MoveWindow(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar || !pBar->GetSafeHwnd())
        return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (!bar) {
        // Without a bar of that id another handler may still set the item's state.
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(bar->IsWindowVisible() ? 1 : 0);
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    if (!bar)
        return FALSE;
    // Toggling goes through ShowControlBar so the layout is recomputed.
    ShowControlBar(bar, !bar->IsWindowVisible(), FALSE);
    return TRUE;
}

namespace {

CString BarSection(LPCTSTR name, int index)
{
    CString s;
    // Example: profile "Main" and index 0 give the section "Main-Bar0".
    s.Format("%s-Bar%d", name, index);
    return s;
}

} // namespace

void CFrameWnd::SaveBarState(LPCTSTR lpszProfileName) const
{
    CWinApp* app = AfxGetApp();
    if (!app || !lpszProfileName)
        return;
    // Only bars with a window are saved, so the section indices run 0 to n-1 without gaps and
    // record the list order.
    int n = 0;
    for (const Bar& b : m_bars) {
        if (!b.bar->GetSafeHwnd())
            continue;
        const CString section = BarSection(lpszProfileName, n++);
        app->WriteProfileInt(section, "BarID", b.bar->GetDlgCtrlID());
        app->WriteProfileInt(section, "Visible", b.bar->IsWindowVisible() ? 1 : 0);
        app->WriteProfileInt(section, "DockSide", static_cast<int>(b.side));
    }
    app->WriteProfileInt(CString(lpszProfileName) + "-Summary", "Bars", n);
}

void CFrameWnd::LoadBarState(LPCTSTR lpszProfileName)
{
    CWinApp* app = AfxGetApp();
    if (!app || !lpszProfileName)
        return;
    const int n = static_cast<int>(app->GetProfileInt(CString(lpszProfileName) + "-Summary", "Bars", 0));
    std::vector<Bar> ordered;
    std::vector<bool> show;
    // At most 256 sections are read, however large the saved count.
    for (int i = 0; i < n && i < 256; ++i) {
        const CString section = BarSection(lpszProfileName, i);
        const UINT id = app->GetProfileInt(section, "BarID", 0);
        const int side = static_cast<int>(app->GetProfileInt(section, "DockSide", -1));
        CControlBar* bar = GetControlBar(id);
        // A saved entry is skipped when its bar no longer exists, its side is out of range, or the
        // bar was already named by an earlier section.
        if (!bar || side < barTop || side > barRight)
            continue;
        if (std::any_of(ordered.begin(), ordered.end(), [&](const Bar& b) { return b.bar == bar; }))
            continue;
        ordered.push_back({bar, static_cast<BarSide>(side)});
        // A missing Visible value counts as shown.
        show.push_back(app->GetProfileInt(section, "Visible", 1) != 0);
    }
    // Bars the profile does not name keep their place after the others.
    for (const Bar& b : m_bars)
        if (std::none_of(ordered.begin(), ordered.end(), [&](const Bar& o) { return o.bar == b.bar; }))
            ordered.push_back(b), show.push_back(b.bar->GetSafeHwnd() && b.bar->IsWindowVisible());
    // The list is rebuilt through AddBar so each bar's alignment style is reset to its side;
    // visibility is applied after the bar is placed.
    m_bars.clear();
    for (size_t i = 0; i < ordered.size(); ++i) {
        AddBar(ordered[i].bar, ordered[i].side);
        if (ordered[i].bar->GetSafeHwnd())
            ordered[i].bar->ShowWindow(show[i] ? SW_SHOW : SW_HIDE);
    }
    RecalcLayout();
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    // A null text clears the message.
    m_strMessage = lpszText ? lpszText : "";
    if (CWnd* status = GetDlgItem(AFX_IDW_STATUS_BAR))
        status->SetWindowText(m_strMessage);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    // An unknown string id clears the message.
    const char* s = QnFindString(nullptr, nID);
    SetMessageText(s ? s : "");
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Routing order: the active view, then the frame's own map, then the application, and last the
    // built-in framework commands.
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

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A menu item or an accelerator may name a command its update handler
    // has disabled since the menu was drawn; such a command does nothing.
    const UINT nID = LOWORD(wParam);
    // lParam 0 marks a menu item or accelerator rather than a control notification, so only those
    // are checked against their update handler.
    if (lParam == 0 && nID != 0) {
        CCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
        // Only an explicit disable blocks the command; a command with no update handler still
        // runs.
        if (state.m_bEnableChanged && !state.m_bEnabled)
            return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable &&
        ::TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg))
        return TRUE;
    // Without a table of its own a frame still cycles its panes with F6.
    if (!m_hAccelTable && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F6) {
        // The high bit of the shift state selects the previous pane; the command is sent through
        // the frame's own routing to OnNextPaneCmd.
        SendMessage(WM_COMMAND, (::GetKeyState(VK_SHIFT) & 0x8000) ? ID_PREV_PANE : ID_NEXT_PANE, 0);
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
        // Each splitter level reuses AFX_IDW_PANE_FIRST for its first pane, so the loop descends
        // until it reaches a view or runs out of panes.
        while (pane && !dynamic_cast<CView*>(pane))
            pane = pane->GetDlgItem(AFX_IDW_PANE_FIRST);
        if (auto* view = dynamic_cast<CView*>(pane))
            SetActiveView(view, FALSE);
    }
    // A frame whose OnCreate skipped the base one still shows its menu.
    if (!m_pMenuBar && m_menu.GetSafeHmenu())
        DrawMenuBar();
    // TRUE sends WM_INITIALUPDATE to every descendant, not only direct children.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    OnUpdateFrameTitle(TRUE);
    RecalcLayout();
    if (bMakeVisible) {
        // The start's show state is for the first showing only: a later
        // document (New, Open) keeps the frame as the user left it,
        // maximised included; only a hidden or minimised frame is shown.
        CWinApp* app = AfxGetApp();
        int show = -1;
        // The main frame consumes the application's show state once: setting it to -1 makes every
        // later call fall through to the hidden or minimised checks below.
        if (app && app->m_pMainWnd == this) {
            show = app->m_nCmdShow;
            app->m_nCmdShow = -1;
        }
        if (show == -1) {
            // A visible, unminimised frame keeps show at -1 and is not shown again, so a maximised
            // window stays maximised.
            if (!IsWindowVisible())
                show = SW_SHOWNORMAL;
            else if (auto self = qn::gui::WndTable::Find(m_hWnd); self && self->widget && self->widget->isMinimized())
                show = SW_RESTORE;
        }
        if (show != -1)
            ShowWindow(show);
        UpdateWindow();
    }
    (void)pDoc;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // Without FWS_ADDTOTITLE or with bAddToTitle FALSE the title is left alone.
    if (!(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle)
        return;
    CDocument* doc = GetActiveDocument();
    // Example: document "Untitled" in frame "App" gives "Untitled - App"; without an active
    // document only the frame title is used.
    CString title = doc ? doc->GetTitle() + " - " + m_strTitle : m_strTitle;
    CString now;
    GetWindowText(now);
    // The text is set only when it differs, since this runs on every idle update.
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
        // A FALSE from SaveAllModified cancels the close.
        if (!app->SaveAllModified())
            return;
        // The documents close first, as the framework's shut-down does:
        // each destroys its frames (this one included) and views, then is
        // deleted while the application and everything it set up still
        // live. Nothing of this frame may be touched once it is gone.
        app->CloseAllDocuments(FALSE);
        // Closing the documents may already have destroyed this frame, and OnDestroy then clears
        // m_pMainWnd, so this check reads only the application and returns without touching the
        // frame.
        if (app->m_pMainWnd != this)
            return;
    } else if (CDocument* doc = GetActiveDocument()) {
        // A frame that is not the main one asks its active document whether it may close.
        if (!doc->CanCloseFrame(this))
            return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    // The view and bar pointers are dropped before the base destroy so nothing reaches them
    // through this frame afterwards.
    m_pViewActive = nullptr;
    m_bars.clear();
    delete m_pMenuBar;
    m_pMenuBar = nullptr;
    CWnd::OnDestroy();
    CWinApp* app = AfxGetApp();
    // Destroying the main frame clears the application's main window and ends the message loop.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

void CFrameWnd::PostNcDestroy()
{
    // Frames are expected to be heap-allocated; nothing may use the object after this.
    delete this;
}

BOOL CFrameWnd::SetMenu(CMenu* pMenu)
{
    // Detach takes the handle from the caller's CMenu, so this frame's m_menu becomes its holder.
    return SetMenu(pMenu ? pMenu->Detach() : nullptr);
}

BOOL CFrameWnd::SetMenu(HMENU hMenu)
{
    // The old menu stays alive: its owner (or DestroyMenu) frees it.
    m_menu.Detach();
    // A null handle leaves the frame without a menu and the bar is rebuilt empty.
    if (hMenu && !m_menu.Attach(hMenu))
        return FALSE;
    DrawMenuBar();
    return TRUE;
}

void CFrameWnd::DrawMenuBar()
{
    if (!m_hWnd)
        return;
    // The menu bar is made on first use and rebuilt from the current menu each time; the layout is
    // redone because its height may change.
    if (!m_pMenuBar)
        m_pMenuBar = new qn::gui::FrameMenuBar(this);
    m_pMenuBar->Rebuild(m_menu.GetSafeHmenu());
    RecalcLayout();
}

LRESULT CFrameWnd::OnMenuChar(UINT, UINT, CMenu*)
{
    return Default();
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // Top-level entries the program grayed or renamed since the bar was drawn.
    if (m_pMenuBar)
        m_pMenuBar->Sync();
    OnUpdateFrameTitle(TRUE);
    return 0;
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !pPopupMenu)
        return;
    // System menus and null popups are skipped; otherwise each item's enabled and checked state is
    // asked of this frame's command routing.
    qn::gui::UpdatePopupItems(pPopupMenu, this, TRUE);
}

void CFrameWnd::OnNextPaneCmd(UINT nID)
{
    // Without a splitter as the first pane the pane commands do nothing.
    if (auto* splitter = dynamic_cast<CSplitterWnd*>(GetDlgItem(AFX_IDW_PANE_FIRST)))
        splitter->ActivateNext(nID == ID_PREV_PANE);
}
