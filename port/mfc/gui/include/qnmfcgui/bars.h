// Control bars of a frame: the common base, the toolbar, the dialog bar and
// the status bar.
//
// A bar is a child of its frame, docked on one side of it: created with a
// CBRS_ALIGN_* (or CBRS_TOP / CBRS_BOTTOM / ...) style it takes that side at
// once; EnableDocking + the frame's DockControlBar choose among the sides
// the bar allows. Bars do not float: a bar is always docked (see README).
// RecalcLayout asks each visible bar its size (CalcDynamicLayout for
// CBRS_SIZE_DYNAMIC bars, else CalcFixedLayout) and gives the rest to the
// frame's pane.
//
// Commands and notifications of a bar's controls (a toolbar's buttons, a
// dialog bar's controls) that the bar itself does not handle go to its
// frame and are routed there like menu commands. At idle
// (WM_IDLEUPDATECMDUI) a visible bar asks the frame's routing for the state
// of its items (ON_UPDATE_COMMAND_UI); items without a handler are disabled
// (a dialog bar disables only its push buttons).
//
// Threads: GUI thread only. A bar is owned by whoever declared it (usually a
// frame member); destroying the frame destroys the bars' windows.
#pragma once

#include "qnmfcgui/frame.h"

#include <memory>
#include <string>
#include <vector>

// Bar styles: the low word of the style passed to Create (the window style
// keeps the high word; CBRS_GRIPPER is taken out of it).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ALL 0x0040FFFFL

// Modes of CalcDynamicLayout.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

// Toolbar control styles (CreateEx) and button styles.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTYLE_TRANSPARENT 0x8000
#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_GROUP 0x0004
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_CHECKED 0x00010000
#define TBBS_PRESSED 0x00020000
#define TBBS_DISABLED 0x00040000
#define TBBS_INDETERMINATE 0x00100000

#define AFX_IDW_DIALOGBAR 0xE805

class AFX_EXT_CLASS CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    DWORD GetBarStyle() const { return m_dwStyle; }
    // Changes the bar style; a new alignment moves the bar to that side.
    void SetBarStyle(DWORD dwStyle);
    // The sides (CBRS_ALIGN_*) the frame's DockControlBar may put the bar on.
    void EnableDocking(DWORD dwDockStyle);
    DWORD GetDockStyle() const { return m_dwDockStyle; }
    BOOL IsFloating() const { return FALSE; }
    BOOL IsVisible() const { return IsWindowVisible(); }
    // Docked at the top or the bottom.
    BOOL IsHorz() const { return (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0; }
    CFrameWnd* GetDockingFrame() const;

    // The bar's thickness across its side (the length along it is the
    // frame's): bHorz for top and bottom bars.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // For CBRS_SIZE_DYNAMIC bars; nLength -1 asks the docked size. The
    // default is CalcFixedLayout.
    virtual CSize CalcDynamicLayout(int nLength, DWORD dwMode);
    // Updates the bar's items through pTarget's routing.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    // The size the bar was made with (a dialog bar's template size).
    CSize m_sizeDefault{0, 0};

protected:
    // Creates the bar's window as a child of the frame with the window
    // bits of dwStyle, keeps its bar bits and docks it on its side.
    BOOL CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, const CRect& rect);
    // Width taken by the gripper of a CBRS_GRIPPER bar (0 without).
    int GripperSize() const;
    // Face colour, gripper, and the border lines the CBRS_BORDER_* bits ask.
    void DrawBackground(CDC* pDC);
    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()
};

// A row (or, docked left or right, a column) of buttons showing pictures of
// a bitmap strip. Flat style draws a button's frame only under the mouse.
// Tool tips (CBRS_TOOLTIPS) show the part after the '\n' of the command's
// string; fly-by (CBRS_FLYBY) puts the part before it in the frame's status
// bar while the mouse is over the button.
class AFX_EXT_CLASS CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    // Buttons and strip of a toolbar resource: images of the resource's
    // size, buttons 7 pixels wider and higher.
    BOOL LoadToolBar(UINT nIDResource);
    BOOL LoadToolBar(LPCTSTR lpszResourceName);
    // The strip; its pixels of the classic button grey (0xC0C0C0) take the
    // face colour.
    BOOL LoadBitmap(UINT nIDResource);
    // Buttons in order, ID_SEPARATOR for a separator; images numbered in
    // order of the other buttons.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    // What hovering the button shows: the tool tip and the fly-by text.
    CString GetButtonTip(int nIndex) const;
    CString GetButtonPrompt(int nIndex) const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    void OnPaint();
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);
    int HitTest(CPoint point) const;
    void SetHot(int nIndex);
    void DrawButton(CDC* pDC, int nIndex);

    struct Button {
        UINT id;
        UINT style;
        int image;
    };
    std::vector<Button> m_buttons;
    std::vector<DWORD> m_strip; // 0x00RRGGBB, top row first, face colour already applied
    int m_stripWidth = 0, m_stripHeight = 0;
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    DWORD m_dwCtrlStyle = 0;
    int m_nHot = -1;
    int m_nPressed = -1;

    DECLARE_MESSAGE_MAP()
};

// A bar made from a dialog template: its controls sit on the bar as on a
// dialog, their commands go to the frame.
class AFX_EXT_CLASS CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    CDialogBar();
    ~CDialogBar() override;

    // nStyle: CBRS_* side and flags (the window is always a visible child);
    // FALSE when the template is missing or a window cannot be made.
    virtual BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
    virtual BOOL Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID);

    // The template's size across the side; stretched along it.
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    void OnPaint();
    // The controls the template made, until a member subclasses one.
    std::vector<std::unique_ptr<CWnd>> m_controls;

    DECLARE_MESSAGE_MAP()
};

// CStatusBar: panes side by side, pane 0 (ID_SEPARATOR) takes the room left
// over and shows the frame's message text; the others are as wide as their
// indicator's string (the resource string of the id; CAP, NUM, SCRL for the
// keyboard indicators) in the bar's font plus a margin. The keyboard
// indicators show their text greyed: the lock-key states are not read from
// the window system.
class AFX_EXT_CLASS CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    // A child of the frame, docked at its bottom (CBRS_TOP: its top).
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    // The pane's rectangle in the bar's client coordinates.
    void GetItemRect(int nIndex, LPRECT lpRect) const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

    struct Pane {
        UINT id;
        int width;
        std::string text;
    };
    std::vector<Pane> m_panes;
    DECLARE_MESSAGE_MAP()
};
