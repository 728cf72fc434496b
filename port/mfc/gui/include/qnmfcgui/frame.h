// CFrameWnd: the main window of a single-document program.
//
// The frame owns its client area: RecalcLayout places the menu bar at the
// top, then the control bars (top bars in order from the top, bottom bars
// from the bottom, then left and right ones between them) and gives the rest
// to the child with id AFX_IDW_PANE_FIRST (the view or a splitter). The menu
// bar is inside the client area here (there is no non-client area).
// LoadFrame takes the caption (the first line of the resource string), the
// menu and the accelerator table of the resource id.
//
// Keys: PreTranslateMessage translates the frame's accelerators. A command
// from a menu or an accelerator (no control in lParam) whose update handler
// disables it is dropped, so a grayed command never runs.
//
// Command routing (OnCmdMsg): the active view (which asks its document),
// then the frame itself, then the application; the first that handles the
// command wins. A mouse click in a view makes it the active view.
//
// Threads: GUI thread only. A frame deletes itself after its window is
// destroyed (PostNcDestroy); closing the main frame asks the document to
// save its changes and ends the program's loop.
#pragma once

#include "qnmfcgui/cmdids.h"
#include "qnmfcgui/menu.h"
#include "qnmfcgui/wnd.h"

#include <vector>

class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;
class CControlBar;
namespace qn::gui {
class FrameMenuBar;
}

struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

#define FWS_ADDTOTITLE 0x00008000L

class AFX_EXT_CLASS CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the top-level window with the caption of string nIDResource
    // (its first '\n'-separated part), 640 x 480 unless PreCreateWindow
    // changes it; the view of pContext is created in OnCreate.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr, DWORD dwExStyle = 0,
                CCreateContext* pContext = nullptr);

    // The view of a context as a child with nID (a splitter's panes pass
    // their own ids); null on failure.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    virtual CView* GetActiveView() const { return m_pViewActive; }
    // Makes pViewNew the view that commands go to; the old and new views
    // get OnActivateView. bNotify FALSE skips the notifications.
    virtual void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // Calls OnInitialUpdate of the frame's views and shows the frame.
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    // The caption: "<document title> - <app>" with FWS_ADDTOTITLE.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

    // Bars docked on the frame's edges, laid out by RecalcLayout. Bars add
    // themselves when created; AddBar moves a bar to a side (last in order).
    enum BarSide { barTop, barBottom, barLeft, barRight };
    void AddBar(CControlBar* pBar, BarSide side);
    void RemoveBar(CControlBar* pBar);
    // The sides (CBRS_ALIGN_*) bars may be docked on.
    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar on the side nDockBarID names (AFX_IDW_DOCKBAR_*), or with
    // 0 on its current side when the bar and the frame allow it, else on the
    // first side both allow (top, bottom, left, right).
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    CControlBar* GetControlBar(UINT nID) const;
    // Shows or hides a bar and lays the frame out again.
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    // Each bar's id, side, order and visibility in the application's
    // profile, sections "<name>-Summary" and "<name>-Bar<n>"; loading
    // ignores bars the frame does not have.
    void SaveBarState(LPCTSTR lpszProfileName) const;
    void LoadBarState(LPCTSTR lpszProfileName);
    // The frame's placement (normal rectangle, and whether it is maximised)
    // in the application's profile, section lpszProfileName, entry
    // "WindowPlacement": "<showCmd> <left> <top> <right> <bottom>", where a
    // minimised frame counts as normal, or maximised when it was before.
    // Loading goes through SetWindowPlacement, so the frame stays on a
    // screen; an entry that is missing or not five numbers is ignored
    // (FALSE). A frame still hidden gets the rectangle and stays hidden, and
    // when it is (or, made while there is none, becomes) the main window its
    // first showing is maximised if it was (the application's m_nCmdShow),
    // so it never flashes at another size.
    void SaveWindowPlacement(LPCTSTR lpszProfileName) const;
    BOOL LoadWindowPlacement(LPCTSTR lpszProfileName);
    // The status bar's message pane (the child AFX_IDW_STATUS_BAR).
    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);
    CString GetMessageText() const { return m_strMessage; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The accelerator table of a resource id (MAKEINTRESOURCE) or name.
    BOOL LoadAccelTable(LPCTSTR lpszResourceName);
    HACCEL GetDefaultAccelerator() const { return m_hAccelTable; }

    // The frame's menu (loaded by LoadFrame from the resource id when one
    // exists), shown as the frame's menu bar. SetMenu takes the new menu's
    // handle (the CMenu passed is detached) and leaves the old menu alive,
    // as the original does; DrawMenuBar shows changes of the top level.
    CMenu* GetMenu() const override { return m_menu.GetSafeHmenu() ? const_cast<CMenu*>(&m_menu) : nullptr; }
    BOOL SetMenu(CMenu* pMenu) override;
    BOOL SetMenu(HMENU hMenu);
    void DrawMenuBar() override;
    // Updates a popup's items through the command routing before it shows:
    // items whose command has no handler are grayed.
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);

    CString m_strTitle;
    UINT m_nIDHelp = 0;
    HACCEL m_hAccelTable = nullptr;
    // The menu the frame was loaded with (what GetMenu holds until SetMenu).
    HMENU m_hMenuDefault = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnSize(UINT nType, int cx, int cy);
    void OnClose();
    void OnDestroy();
    // Makes the client area's pane: the context's view by default; a frame
    // with a splitter overrides it.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    // F6 / Shift+F6: the next or previous pane of a splitter.
    void OnNextPaneCmd(UINT nID);
    void PostNcDestroy() override;
    // The check mark of a bar's show/hide command (the bar with the
    // command's id) and the toggle itself, for ON_UPDATE_COMMAND_UI and
    // ON_COMMAND_EX entries of derived frames.
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    BOOL OnBarCheck(UINT nID);
    // The default answer to a character no item of an open popup takes.
    LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);

    CView* m_pViewActive = nullptr;
    CString m_strMessage;
    struct Bar {
        CControlBar* bar;
        BarSide side;
    };
    std::vector<Bar> m_bars;
    DWORD m_dwDockStyle = 0;
    CMenu m_menu;
    qn::gui::FrameMenuBar* m_pMenuBar = nullptr;

    DECLARE_MESSAGE_MAP()
};
