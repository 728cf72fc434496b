// CFrameWnd: the main window of a single-document program.
//
// The frame owns its client area: RecalcLayout places the bars it knows
// (registered with AddBar: top bars in order from the top, bottom bars from
// the bottom) and gives the rest to the child with id AFX_IDW_PANE_FIRST
// (the view or a splitter). LoadFrame takes the caption (the first line of
// the resource string) from the resource id; the menu and accelerators of
// that id come with the menu module when it lands.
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

    // Bars docked on the frame's edges, laid out by RecalcLayout.
    enum BarSide { barTop, barBottom, barLeft, barRight };
    void AddBar(CWnd* pBar, BarSide side);
    void RemoveBar(CWnd* pBar);
    // Shows or hides a bar and lays the frame out again.
    void ShowControlBar(CWnd* pBar, BOOL bShow, BOOL bDelay);
    // The status bar's message pane (the child AFX_IDW_STATUS_BAR).
    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);
    CString GetMessageText() const { return m_strMessage; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The frame's menu (loaded by LoadFrame from the resource id when one
    // exists). Kept by the frame; the window shows no menu bar of its own.
    CMenu* GetMenu() { return m_menu.GetSafeHmenu() ? &m_menu : nullptr; }
    BOOL SetMenu(CMenu* pMenu);
    // Updates a popup's items through the command routing before it shows:
    // items whose command has no handler are grayed.
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);

    CString m_strTitle;
    UINT m_nIDHelp = 0;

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
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    BOOL OnBarCheck(UINT nID);

    CView* m_pViewActive = nullptr;
    CString m_strMessage;
    struct Bar {
        CWnd* wnd;
        BarSide side;
    };
    std::vector<Bar> m_bars;
    CMenu m_menu;

    DECLARE_MESSAGE_MAP()
};
