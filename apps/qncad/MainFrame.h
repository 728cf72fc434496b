// CMainFrame: QnCAD's main window: a static splitter with the plug-in tree
// (left, as wide as its longest name within 150 and a third of the
// screen, at least 50) and the canvas (right), the toolbar "QnCAD
// ToolBar", the status bar with the links/processors and mode panes, the
// process-control bar (console and globe) at the bottom, the splash at
// start-up, and the owner-drawn menu with the pictures of toolbar 129. The
// window's placement and the tree's width are kept in the profile's
// "Settings" section when the window is closed and restored at the next
// start.
//
// Threads: GUI thread only. The frame deletes itself when its window goes.
// Ownership: the menu handle NewMenu returns belongs to whoever installs it
// (the frame, through SetMenu); the item records stay with m_menu.
#pragma once

#include "IconMenu.h"
#include "ProcessControlDlgBar.h"
#include "qnmfcgui.h"

class CQnCadView;
class CQnCadTreeView;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CSplitterWnd& Splitter() { return m_wndSplitter; }
    CStatusBar& StatusBar() { return m_wndStatusBar; }
    CToolBar& ToolBar() { return m_wndToolBar; }
    CProcessControlDlgBar& ProcessControlBar() { return m_wndProcessBar; }
    CQnCadTreeView* TreeView();
    CQnCadView* CanvasView();
    // Menu 128 as an icon menu; the caller owns the returned handle.
    HMENU NewMenu();
    // The plug-in tree's width that shows its longest name whole, within
    // 150 pixels and a third of the screen.
    int FittedTreeWidth();

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnClose();
    void OnDestroy();
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpmis);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpdis);
    LRESULT OnMenuChar(WPARAM wParam, LPARAM lParam);
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    DECLARE_MESSAGE_MAP()

private:
    CSplitterWnd m_wndSplitter;
    CIconMenu m_menu;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CProcessControlDlgBar m_wndProcessBar;
};
