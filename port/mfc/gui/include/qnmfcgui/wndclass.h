// Window classes with a plain window procedure.
//
// A window made by CreateWindowEx belongs to the thread that made it: that
// thread runs WM_CREATE inside the call, and its own GetMessage /
// DispatchMessage loop handles everything else the window gets (posted
// messages, WM_PAINT when part of it is invalid, WM_SETFOCUS, WM_SIZE,
// WM_CLOSE, WM_SYSCOMMAND, input); DestroyWindow on that thread runs
// WM_DESTROY and WM_NCDESTROY there. The window's widget still lives on the
// GUI thread, which the owner waits for while it creates, shows or destroys
// the window; the GUI thread never waits for the owner (a message it sends
// to such a window is posted).
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410u
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#endif

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_BYTEALIGNWINDOW 0x2000

typedef WORD ATOM;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCTSTR lpszMenuName;
    LPCTSTR lpszClassName;
} WNDCLASS, *LPWNDCLASS;

// Any thread. Names compare without case; 0 (ERROR_CLASS_ALREADY_EXISTS)
// when the name is taken by the same module.
AFX_EXT_CLASS ATOM RegisterClass(const WNDCLASS* lpWndClass);
AFX_EXT_CLASS BOOL UnregisterClass(LPCTSTR lpClassName, HINSTANCE hInstance);
AFX_EXT_CLASS BOOL GetClassInfo(HINSTANCE hInstance, LPCTSTR lpClassName, LPWNDCLASS lpWndClass);

// Any thread with a message queue (made on first use). Null when the class
// is unknown or WM_CREATE returned -1.
AFX_EXT_CLASS HWND CreateWindowEx(DWORD dwExStyle, LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, int x,
                                  int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam);
inline HWND CreateWindow(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, int x, int y, int nWidth,
                         int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    return CreateWindowEx(0, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance,
                          lpParam);
}

// The default handling of a message (on the window's own thread).
AFX_EXT_CLASS LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
