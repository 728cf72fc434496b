#include "MainFrame.h"

#include "QnCadDoc.h"
#include "QnCadTreeView.h"
#include "QnCadView.h"
#include "SplashWnd.h"
#include "resource.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_MENUCHAR, OnMenuChar)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFOBAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_INFOBAR, OnBarCheck)
END_MESSAGE_MAP()

namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_LINKS, ID_INDICATOR_MODE};

// The plug-in tree's column: never narrower than its first width, and a
// third of the screen at most, so one long name cannot squeeze the canvas
// (such a name is cut as before).
constexpr int kTreeWidth = 150;
constexpr int kTreeMinWidth = 50;
// Where the window's placement and the tree's width are kept between runs.
constexpr char kSettings[] = "Settings";
constexpr char kTreeWidthEntry[] = "TreeWidth";
int TreeWidthCap()
{
    return std::max(kTreeWidth, ::GetSystemMetrics(SM_CXSCREEN) / 3);
}

} // namespace

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                   CBRS_SIZE_DYNAMIC) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    m_wndToolBar.SetWindowText("QnCAD ToolBar");
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, QN_COUNTOF(kIndicators)))
        return -1;
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    if (!m_wndProcessBar.Create(this, IDD_PROCESS_CONTROL,
                                CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_HIDE_INPLACE | CBRS_GRIPPER,
                                ID_VIEW_INFOBAR, TRUE))
        return -1;
    m_wndProcessBar.InitBar();
    // Where the user left the window last time, before it is first shown.
    LoadWindowPlacement(kSettings);
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    CSplashWnd::OpenSplash(this);
    return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CQnCadTreeView), CSize(100, 100), pContext) ||
        !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CQnCadView), CSize(100, 100), pContext)) {
        m_wndSplitter.DestroyWindow();
        return FALSE;
    }
    // The width the user dragged the tree to, kept from the last run, else
    // the width its names need. A stored width no screen could hold is
    // ignored.
    int treeWidth = FittedTreeWidth();
    if (CWinApp* app = AfxGetApp()) {
        const int saved = static_cast<int>(app->GetProfileInt(kSettings, kTreeWidthEntry, 0));
        if (saved >= kTreeMinWidth && saved <= ::GetSystemMetrics(SM_CXSCREEN))
            treeWidth = saved;
    }
    m_wndSplitter.SetColumnInfo(0, treeWidth, kTreeMinWidth);
    SetActiveView(CanvasView(), FALSE);
    return TRUE;
}

HMENU CMainFrame::NewMenu()
{
    m_menu.DestroyMenu();
    if (!m_menu.LoadMenu(IDR_MAINFRAME))
        return nullptr;
    m_menu.LoadToolbarIcons(IDR_TOOLBAR_ICONS);
    return m_menu.Detach();
}

// Owner-drawn items of any CIconMenu (the frame's and the canvas's context
// menu) are measured and drawn by the icon menu that holds them, found from
// the item's data; an item of any other menu gets the default handling, so
// foreign data is never read as an icon-menu record.
void CMainFrame::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpmis)
{
    if (lpmis && lpmis->CtlType == ODT_MENU)
        if (CIconMenu* menu = CIconMenu::FromItemData(lpmis->itemData)) {
            menu->MeasureItem(lpmis);
            return;
        }
    Default();
}

void CMainFrame::OnDrawItem(int, LPDRAWITEMSTRUCT lpdis)
{
    if (lpdis && lpdis->CtlType == ODT_MENU)
        if (CIconMenu* menu = CIconMenu::FromItemData(lpdis->itemData)) {
            menu->DrawItem(lpdis);
            return;
        }
    Default();
}

LRESULT CMainFrame::OnMenuChar(WPARAM wParam, LPARAM lParam)
{
    auto hMenu = reinterpret_cast<HMENU>(lParam);
    if (CIconMenu::IsIconMenu(hMenu))
        return m_menu.FindMnemonic(LOWORD(wParam), CMenu::FromHandle(hMenu));
    return Default();
}

void CMainFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
{
    CFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
    if (!bSysMenu && pPopupMenu && CIconMenu::IsIconMenu(pPopupMenu->GetSafeHmenu())) {
        if (CIconMenu* menu = CIconMenu::FromPopup(pPopupMenu->GetSafeHmenu()))
            menu->RebuildItems();
    }
}

// The placement and the tree's width are kept when the user closes the
// window (File > Exit or the window manager's close), even if the save
// prompt then keeps it open: the next close writes them again.
void CMainFrame::OnClose()
{
    SaveWindowPlacement(kSettings);
    int width = 0;
    int minimum = 0;
    m_wndSplitter.GetColumnInfo(0, width, minimum);
    if (CWinApp* app = AfxGetApp(); app && width >= kTreeMinWidth)
        app->WriteProfileInt(kSettings, kTreeWidthEntry, width);
    CFrameWnd::OnClose();
}

// The canvas must not go while node threads still draw on it: the pipeline
// is stopped before the frame's windows are destroyed.
void CMainFrame::OnDestroy()
{
    if (auto* doc = dynamic_cast<CQnCadDoc*>(GetActiveDocument())) {
        if (doc->Pipeline().IsRunning())
            doc->OnPipelineStop();
    }
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->HideSplash();
    CFrameWnd::OnDestroy();
}

// The plug-ins are loaded (the document came first) and the tree filled in
// its OnCreate: the pane opens as wide as the right edge of its widest label
// as the tree draws it, with room for the tree's border and a vertical
// scroll bar.
int CMainFrame::FittedTreeWidth()
{
    CQnCadTreeView* view = TreeView();
    if (!view)
        return kTreeWidth;
    CTreeCtrl& tree = view->GetTreeCtrl();
    int right = 0;
    for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
        CRect r;
        if (tree.GetItemRect(root, &r, TRUE))
            right = std::max(right, static_cast<int>(r.right));
        for (HTREEITEM item = tree.GetChildItem(root); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetItemRect(item, &r, TRUE))
                right = std::max(right, static_cast<int>(r.right));
    }
    const int wanted = right + ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE);
    return std::clamp(wanted, kTreeWidth, TreeWidthCap());
}

CQnCadTreeView* CMainFrame::TreeView()
{
    return dynamic_cast<CQnCadTreeView*>(m_wndSplitter.GetPane(0, 0));
}

CQnCadView* CMainFrame::CanvasView()
{
    return dynamic_cast<CQnCadView*>(m_wndSplitter.GetPane(0, 1));
}
