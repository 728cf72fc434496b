// The USER functions of the layer as plain functions.
//
// Message queues: every thread has its own queue of posted messages,
// created the first time the thread uses one. Windows all live on the GUI
// thread, so a message posted to a window from any thread lands in the GUI
// thread's queue and is handled there; a thread message (hWnd NULL, or
// PostThreadMessage) lands in the named thread's queue. Posted messages keep
// their order per target queue.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

// Any thread. FALSE (last error ERROR_INVALID_HANDLE) for a stale window.
AFX_EXT_CLASS BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Any thread: direct on the GUI thread; from another thread the caller
// blocks until the GUI thread has handled it. 0 for a stale window.
AFX_EXT_CLASS LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// FALSE when the thread has no message queue.
AFX_EXT_CLASS BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// Waits for a message of the calling thread's queue; 0 for WM_QUIT.
AFX_EXT_CLASS BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Never waits. On the GUI thread it first lets Qt process its pending
// events once (input, paints, and the window messages queued for the GUI
// thread, which are dispatched there), so a polling loop keeps the whole
// user interface alive; it then reports what remains in the queue.
AFX_EXT_CLASS BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Key translation is done when the key event arrives; this returns FALSE.
AFX_EXT_CLASS BOOL TranslateMessage(const MSG* lpMsg);
// Calls the window's WindowProc (GUI thread); thread messages are not
// dispatched (0), as on the original platform.
AFX_EXT_CLASS LRESULT DispatchMessage(const MSG* lpMsg);
AFX_EXT_CLASS void PostQuitMessage(int nExitCode);

// Exactly 1 for a live window, 0 otherwise. Any thread.
AFX_EXT_CLASS BOOL IsWindow(HWND hWnd);
// A top-level window whose title is exactly lpWindowName (any class when
// lpClassName is null). Any thread.
AFX_EXT_CLASS HWND FindWindow(LPCTSTR lpClassName, LPCTSTR lpWindowName);
AFX_EXT_CLASS BOOL DestroyWindow(HWND hWnd);
AFX_EXT_CLASS BOOL ShowWindow(HWND hWnd, int nCmdShow);
AFX_EXT_CLASS BOOL UpdateWindow(HWND hWnd);
AFX_EXT_CLASS BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
AFX_EXT_CLASS BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
AFX_EXT_CLASS BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
AFX_EXT_CLASS BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
// A top-level window's state and normal rectangle (GUI thread; FALSE for a
// child or stale window, or a length that is not the structure's size).
// Set keeps the window on a screen, as the original does: a rectangle that
// lies on no screen moves onto the one it is nearest to (the primary one
// when none), one larger than the screen's free area shrinks to it, and
// one with no width or height is refused (FALSE, nothing changed), so a
// damaged settings file can neither hide the window nor blow it up. A
// minimised state is shown as normal unless asked (SW_SHOWMINIMIZED).
AFX_EXT_CLASS BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
AFX_EXT_CLASS BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);
AFX_EXT_CLASS BOOL IsZoomed(HWND hWnd);
AFX_EXT_CLASS BOOL IsIconic(HWND hWnd);
AFX_EXT_CLASS HWND GetParent(HWND hWnd);
// GW_CHILD: the window's first child window; GW_HWNDNEXT: the next sibling
// of a child window. Children are in creation order (a dialog's controls in
// template order). Null at the end, for other commands or off the GUI thread.
#define GW_HWNDNEXT 2
#define GW_CHILD 5
AFX_EXT_CLASS HWND GetWindow(HWND hWnd, UINT uCmd);
AFX_EXT_CLASS BOOL SetWindowText(HWND hWnd, LPCTSTR lpString);
AFX_EXT_CLASS int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount);
AFX_EXT_CLASS DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

// Timers: WM_TIMER with the id in wParam (or the callback) on the GUI
// thread, every uElapse milliseconds (at least 1). Any thread.
AFX_EXT_CLASS UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
AFX_EXT_CLASS BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Mouse capture (GUI thread): while set, mouse messages go to the capture
// window, in its client coordinates.
AFX_EXT_CLASS HWND SetCapture(HWND hWnd);
AFX_EXT_CLASS BOOL ReleaseCapture();
AFX_EXT_CLASS HWND GetCapture();
AFX_EXT_CLASS HWND SetFocus(HWND hWnd);
AFX_EXT_CLASS HWND GetFocus();

// Cursors: the standard ones (IDC_...) and resource cursors by id.
AFX_EXT_CLASS HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
AFX_EXT_CLASS HCURSOR SetCursor(HCURSOR hCursor);
AFX_EXT_CLASS HCURSOR GetCursor();
AFX_EXT_CLASS BOOL DestroyCursor(HCURSOR hCursor);
AFX_EXT_CLASS BOOL GetCursorPos(LPPOINT lpPoint);

AFX_EXT_CLASS BOOL MessageBeep(UINT uType);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXEDGE 45
#define SM_CYEDGE 46
AFX_EXT_CLASS int GetSystemMetrics(int nIndex);

// Dropped files of WM_DROPFILES: iFile 0xFFFFFFFF gives the count, a null
// buffer the length of one name.
AFX_EXT_CLASS UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch);
AFX_EXT_CLASS BOOL DragQueryPoint(HDROP hDrop, LPPOINT lppt);
AFX_EXT_CLASS void DragFinish(HDROP hDrop);

// The narrow-character names some callers spell out.
inline BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return PostThreadMessage(idThread, Msg, wParam, lParam);
}
inline BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(hWnd, Msg, wParam, lParam);
}
inline LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessage(hWnd, Msg, wParam, lParam);
}
inline HWND FindWindowA(LPCTSTR lpClassName, LPCTSTR lpWindowName) { return FindWindow(lpClassName, lpWindowName); }
inline BOOL SetWindowTextA(HWND hWnd, LPCTSTR lpString) { return SetWindowText(hWnd, lpString); }
inline int GetWindowTextA(HWND hWnd, LPTSTR lpString, int nMaxCount) { return GetWindowText(hWnd, lpString, nMaxCount); }
inline HCURSOR LoadCursorA(HINSTANCE hInstance, LPCTSTR lpCursorName) { return LoadCursor(hInstance, lpCursorName); }
