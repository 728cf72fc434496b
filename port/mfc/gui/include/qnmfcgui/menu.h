// CMenu: menus built by code or loaded from the resource registry, popup
// menus with TrackPopupMenu.
//
// An HMENU is the layer's own menu object; it lives until DestroyMenu (a
// CMenu destroys the menu it holds; Detach keeps it alive). Sub-menus
// belong to their parent menu. FromHandle gives one non-owning CMenu per
// handle, valid while the handle is.
//
// TrackPopupMenu sends WM_INITMENUPOPUP to the owner first (frames update
// the items through the command routing then: items without a handler are
// grayed), shows the menu, and sends the chosen item's WM_COMMAND to the
// owner, which routes it as any command (TPM_RETURNCMD returns the id
// instead). Owner-drawn items ask the owner for WM_MEASUREITEM and are
// drawn with WM_DRAWITEM into an image of the item.
//
// Threads: building and changing menus from any thread (one lock);
// TrackPopupMenu on the GUI thread.
#pragma once

#include "qnmfcgui/cmdtarget.h"
#include "qnmfcgui/wnd.h"

#include <functional>
#include <vector>

#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000
#define MF_BYCOMMAND 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_OWNERDRAW 0x0100
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800

#define TPM_LEFTALIGN 0x0000
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

#define WM_INITMENUPOPUP 0x0117
#define WM_MEASUREITEM 0x002C
#define WM_DRAWITEM 0x002B
#define WM_MENUCHAR 0x0120
// HIWORD of WM_MENUCHAR's result: ignore the key, close the menu, choose
// the item at LOWORD (its position), or only select it.
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3
#define ODT_MENU 1
#define ODA_DRAWENTIRE 0x0001
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_CHECKED 0x0008

typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

class AFX_EXT_CLASS CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU hMenu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From the resource registry (null module: the usual search).
    BOOL LoadMenu(UINT nIDResource);
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL DestroyMenu();

    // lpszNewItem is the text, or for MF_OWNERDRAW the item data.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);

    UINT GetMenuItemCount() const;
    // -1 for a popup, 0 for a separator.
    UINT GetMenuItemID(int nPos) const;
    CMenu* GetSubMenu(int nPos) const;
    // The previous state (MF_GRAYED / MF_CHECKED bits), 0xFFFFFFFF when
    // the item does not exist.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;

    // Zero when nothing was chosen; the chosen id with TPM_RETURNCMD.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};

// The command-update object of one menu item: Enable, SetCheck and SetText
// change the item.
class AFX_EXT_CLASS CQnMenuCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;
    void SetText(LPCTSTR lpszText) override;
};

// What a popup menu looked like when it would have been shown.
struct QnPopupItem {
    UINT id;
    CString text;
    UINT state;  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, MF_OWNERDRAW bits
    UINT width, height; // owner-drawn items: what WM_MEASUREITEM gave
};

// Tests: while set, TrackPopupMenu shows nothing; after WM_INITMENUPOPUP
// (and measuring owner-drawn items) the hook gets the items and returns
// the id to choose (0: dismissed). An empty function removes it.
typedef std::function<UINT(const std::vector<QnPopupItem>& items)> QnPopupMenuHook;
AFX_EXT_CLASS void QnSetPopupMenuHook(QnPopupMenuHook hook);

#define ON_WM_INITMENUPOPUP()                                                                       \
    {WM_INITMENUPOPUP, 0, 0, 0,                                                                     \
     QN_THUNK(self_->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(a_.wParam)),         \
                                     LOWORD(a_.lParam), (BOOL)HIWORD(a_.lParam)))},
#define ON_WM_MENUCHAR()                                                                            \
    {WM_MENUCHAR, 0, 0, 0,                                                                          \
     QN_THUNK(a_.result = self_->OnMenuChar(LOWORD(a_.wParam), HIWORD(a_.wParam),                  \
                                            CMenu::FromHandle(reinterpret_cast<HMENU>(a_.lParam))))},
#define ON_WM_MEASUREITEM()                                                                         \
    {WM_MEASUREITEM, 0, 0, 0,                                                                       \
     QN_THUNK(self_->OnMeasureItem((int)a_.wParam, reinterpret_cast<LPMEASUREITEMSTRUCT>(a_.lParam)))},
#define ON_WM_DRAWITEM()                                                                            \
    {WM_DRAWITEM, 0, 0, 0,                                                                          \
     QN_THUNK(self_->OnDrawItem((int)a_.wParam, reinterpret_cast<LPDRAWITEMSTRUCT>(a_.lParam)))},
