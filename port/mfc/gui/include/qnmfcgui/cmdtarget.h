// CCmdTarget, message maps and command-update objects.
//
// A message map is a static table per class, chained to its base class's
// table. Entries hold a small thunk made by the ON_... macros, so a handler
// is called with its own signature and no casts between member pointers.
// The macros may only be used between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP.
//
// Command routing: CCmdTarget::OnCmdMsg looks in the object's own map. A
// class that routes further (a frame to its active view, the view to its
// document, the frame to the application) overrides OnCmdMsg, asks each
// target in that order and stops at the first that handles the command.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

class CCmdTarget;
class CCmdUI;
class CWnd;

// Codes of OnCmdMsg: a command, or the update request of a menu or bar item.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
// Sent to windows during idle time so frames refresh their bars.
#define WM_IDLEUPDATECMDUI 0x0363

// The arguments a thunk sees; `result` is what WindowProc returns.
struct AFX_MSGARGS {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;
    void* pExtra;
    LRESULT result;
};
typedef BOOL (*AFX_PMSG)(CCmdTarget* target, AFX_MSGARGS& args);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // WM_COMMAND for commands and updates, WM_NOTIFY for notifications
    UINT nCode;    // CN_COMMAND, CN_UPDATE_COMMAND_UI, a control or notification code
    UINT nID;      // first command or control id
    UINT nLastID;  // last id of a range
    AFX_PMSG pfn;  // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled when OnCmdMsg only probes for a handler.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

#define DECLARE_MESSAGE_MAP()                                 \
protected:                                                    \
    static const AFX_MSGMAP* GetThisMessageMap();             \
    const AFX_MSGMAP* GetMessageMap() const override;         \
                                                              \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                              \
    {                                                                            \
        typedef theClass ThisClass;                                              \
        typedef baseClass TheBaseClass;                                          \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                         \
    {0, 0, 0, 0, nullptr}                                                         \
    }                                                                             \
    ;                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                           \
    }

#define QN_THUNK(body) [](CCmdTarget* t_, AFX_MSGARGS& a_) -> BOOL { \
    ThisClass* self_ = static_cast<ThisClass*>(t_);                  \
    (void)self_;                                                     \
    (void)a_;                                                        \
    body;                                                            \
    return TRUE;                                                     \
}

#define QN_PT(lp) CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))

// Commands and updates.
#define ON_COMMAND(id, fn) {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), QN_THUNK(self_->fn())},
#define ON_COMMAND_RANGE(id, idLast, fn) \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), QN_THUNK(self_->fn(a_.nID))},
// A command handler BOOL fn(UINT nID) that may refuse (FALSE) so routing
// goes on to the next target.
#define ON_COMMAND_EX(id, fn)                                                                  \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id),                                           \
     [](CCmdTarget* t_, AFX_MSGARGS& a_) -> BOOL { return static_cast<ThisClass*>(t_)->fn(a_.nID); }},
#define ON_COMMAND_EX_RANGE(id, idLast, fn)                                                    \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast),                                       \
     [](CCmdTarget* t_, AFX_MSGARGS& a_) -> BOOL { return static_cast<ThisClass*>(t_)->fn(a_.nID); }},
#define ON_UPDATE_COMMAND_UI(id, fn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id), QN_THUNK(self_->fn(static_cast<CCmdUI*>(a_.pExtra)))},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast), QN_THUNK(self_->fn(static_cast<CCmdUI*>(a_.pExtra)))},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), QN_THUNK(self_->fn())},
#define ON_NOTIFY(code, id, fn)                                     \
    {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id),               \
     QN_THUNK(self_->fn(static_cast<NMHDR*>(a_.pExtra), &a_.result))},
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                       \
    {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(idLast),           \
     QN_THUNK(self_->fn(a_.nID, static_cast<NMHDR*>(a_.pExtra), &a_.result))},

// A notification reflected back to the control that sent it (its parent's
// OnNotify offers it to the control first): void fn(NMHDR*, LRESULT*)
// takes it from the parent; with _EX, BOOL fn(NMHDR*, LRESULT*) returning
// FALSE lets the parent handle it too.
#define WM_REFLECT_BASE 0xBC00
#define ON_NOTIFY_REFLECT(code, fn)                                  \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0,                \
     QN_THUNK(self_->fn(static_cast<NMHDR*>(a_.pExtra), &a_.result))},
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                                   \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0,                                                    \
     [](CCmdTarget* t_, AFX_MSGARGS& a_) -> BOOL {                                                       \
         return static_cast<ThisClass*>(t_)->fn(static_cast<NMHDR*>(a_.pExtra), &a_.result);            \
     }},
// Any message, user messages included: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(msg, fn) {(UINT)(msg), 0, 0, 0, QN_THUNK(a_.result = self_->fn(a_.wParam, a_.lParam))},
// A message posted to a thread (no window): void fn(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(msg, fn) {(UINT)(msg), 0, 0, 1, QN_THUNK(self_->fn(a_.wParam, a_.lParam))},

// Window messages with their MFC handler signatures.
#define ON_WM_CREATE() \
    {WM_CREATE, 0, 0, 0, QN_THUNK(a_.result = self_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(a_.lParam)))},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, QN_THUNK(self_->OnDestroy())},
#define ON_WM_NCDESTROY() {WM_NCDESTROY, 0, 0, 0, QN_THUNK(self_->OnNcDestroy())},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, QN_THUNK(self_->OnClose())},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, QN_THUNK(self_->OnPaint())},
#define ON_WM_ERASEBKGND() \
    {WM_ERASEBKGND, 0, 0, 0, QN_THUNK(a_.result = self_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(a_.wParam))))},
#define ON_WM_SIZE() \
    {WM_SIZE, 0, 0, 0, QN_THUNK(self_->OnSize((UINT)a_.wParam, (short)LOWORD(a_.lParam), (short)HIWORD(a_.lParam)))},
#define ON_WM_MOVE() {WM_MOVE, 0, 0, 0, QN_THUNK(self_->OnMove(GET_X_LPARAM(a_.lParam), GET_Y_LPARAM(a_.lParam)))},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, QN_THUNK(self_->OnTimer((UINT_PTR)a_.wParam))},
#define QN_MOUSE_MSG(msg, fn) {msg, 0, 0, 0, QN_THUNK(self_->fn((UINT)a_.wParam, QN_PT(a_.lParam)))},
#define ON_WM_MOUSEMOVE() QN_MOUSE_MSG(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() QN_MOUSE_MSG(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() QN_MOUSE_MSG(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() QN_MOUSE_MSG(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() QN_MOUSE_MSG(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() QN_MOUSE_MSG(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() QN_MOUSE_MSG(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() QN_MOUSE_MSG(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() QN_MOUSE_MSG(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEWHEEL()                                                                           \
    {WM_MOUSEWHEEL, 0, 0, 0,                                                                         \
     QN_THUNK(a_.result = self_->OnMouseWheel(LOWORD(a_.wParam), (short)HIWORD(a_.wParam), QN_PT(a_.lParam)))},
#define QN_KEY_MSG(msg, fn) \
    {msg, 0, 0, 0, QN_THUNK(self_->fn((UINT)a_.wParam, LOWORD(a_.lParam), HIWORD(a_.lParam)))},
#define ON_WM_KEYDOWN() QN_KEY_MSG(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() QN_KEY_MSG(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() QN_KEY_MSG(WM_CHAR, OnChar)
#define ON_WM_SETFOCUS() \
    {WM_SETFOCUS, 0, 0, 0, QN_THUNK(self_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(a_.wParam))))},
#define ON_WM_KILLFOCUS() \
    {WM_KILLFOCUS, 0, 0, 0, QN_THUNK(self_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(a_.wParam))))},
#define ON_WM_CONTEXTMENU()                                                                              \
    {WM_CONTEXTMENU, 0, 0, 0,                                                                            \
     QN_THUNK(self_->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(a_.wParam)), QN_PT(a_.lParam)))},
#define ON_WM_HSCROLL()                                                                                    \
    {WM_HSCROLL, 0, 0, 0,                                                                                  \
     QN_THUNK(self_->OnHScroll(LOWORD(a_.wParam), (short)HIWORD(a_.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(a_.lParam))))},
#define ON_WM_VSCROLL()                                                                                    \
    {WM_VSCROLL, 0, 0, 0,                                                                                  \
     QN_THUNK(self_->OnVScroll(LOWORD(a_.wParam), (short)HIWORD(a_.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(a_.lParam))))},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, 0, QN_THUNK(self_->OnDropFiles(reinterpret_cast<HDROP>(a_.wParam)))},
#define ON_WM_SETCURSOR()                                                                          \
    {WM_SETCURSOR, 0, 0, 0,                                                                        \
     QN_THUNK(a_.result = self_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(a_.wParam)),  \
                                             LOWORD(a_.lParam), HIWORD(a_.lParam)))},
#define ON_WM_CAPTURECHANGED() \
    {WM_CAPTURECHANGED, 0, 0, 0, QN_THUNK(self_->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(a_.lParam))))},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, 0, QN_THUNK(self_->OnSysCommand((UINT)a_.wParam, a_.lParam))},
#define ON_WM_SHOWWINDOW() {WM_SHOWWINDOW, 0, 0, 0, QN_THUNK(self_->OnShowWindow((BOOL)a_.wParam, (UINT)a_.lParam))},

class AFX_EXT_CLASS CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Looks for a handler of command nID with code nCode in this object's
    // map. With pHandlerInfo it only reports whether one exists (and which
    // target has it) without calling it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The class's message map; DECLARE_MESSAGE_MAP overrides it.
    virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    // The first entry of the chain of maps that matches, or null.
    static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);
};

// The state of one command item (menu item, bar button) asked of the
// handlers. This base records what the handler set; menus and bars derive
// from it to apply the state to their items.
class AFX_EXT_CLASS CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    void* m_pMenu = nullptr;
    void* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    // What the last handler set (TRUE / 0 / empty until then).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    CString m_strText;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks pTarget's routing for an update handler; when none changed the
    // enabled state and bDisableIfNoHndler is set, the item is enabled
    // exactly when some target handles the command itself.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};
