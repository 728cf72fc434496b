// USER and GDI handle types, records and constants as the system code names
// them. Handles are opaque pointers; their values mean nothing outside the
// layer and a stale HWND is detected, never dereferenced.
#pragma once

#include "qnwin.h"

// Each handle type points to a struct of its own, so the compiler rejects an HWND passed where an
// HDC or HMENU is expected; the struct's single member only gives it a body and is never read.
#define QN_DECLARE_HANDLE(name) \
    struct name##__ {           \
        int unused;             \
    };                          \
    typedef struct name##__* name

QN_DECLARE_HANDLE(HWND);
QN_DECLARE_HANDLE(HDC);
QN_DECLARE_HANDLE(HMENU);
QN_DECLARE_HANDLE(HCURSOR);
QN_DECLARE_HANDLE(HICON);
QN_DECLARE_HANDLE(HDROP);
QN_DECLARE_HANDLE(HACCEL);

// Every GDI object handle is one family so SelectObject takes any of them.
struct QnGdiHandle__ {
    int unused;
};
// All the GDI handle names below alias this one pointer type, so, unlike the USER handles above,
// an HPEN given where an HBRUSH is expected compiles without complaint.
typedef QnGdiHandle__* HGDIOBJ;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HRGN;
typedef HGDIOBJ HPALETTE;

// The callback SetTimer takes in place of WM_TIMER: window, message, timer id and a time value.
typedef UINT_PTR (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// One message as the queue functions hand it out; hwnd is null for a thread message posted with
// PostThreadMessage.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

// MAKELONG puts l in the low word and h in the high word; going through DWORD zero-extends the
// result into the wider type. For example, MAKELPARAM(10, 20) is 20 * 65536 + 10 = 1310730.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The cast to short keeps negative coordinates: a low word of 0xFFFF gives -1 here, where LOWORD
// alone gives 65535. This matters while a capture window gets moves left of or above its client
// area.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
// lParam points to an NMHDR, or to a larger record that begins with one.
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGED 0x007D
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
// WM_KEYFIRST and WM_KEYLAST bound the keyboard messages, for the min/max filter of GetMessage and
// PeekMessage.
#define WM_KEYFIRST 0x0100
#define WM_KEYLAST 0x0108
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_SYSCOMMAND 0x0112
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
#define SC_KEYMENU 0xF100
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_CAPTURECHANGED 0x0215
#define WM_DROPFILES 0x0233
// Program-defined messages take values from WM_USER or from WM_APP upward, so they stay clear of
// the ones above.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_STYLECHANGED: wParam GWL_STYLE, lParam the old and the new style.
#define GWL_STYLE (-16)
// lParam of WM_STYLECHANGED points to this record.
typedef struct tagSTYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

// Mouse key state in wParam of mouse messages.
#define MK_LBUTTON 0x0001
// These are bits that are ORed together; Shift with the left button down gives 0x0005.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// WM_SIZE types.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Scroll bar codes of WM_HSCROLL / WM_VSCROLL.
#define SB_LINEUP 0
// The horizontal and vertical names share values, so a handler reads the same code for either bar.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// Virtual keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_APPS 0x5D

// PeekMessage.
#define PM_NOREMOVE 0x0000
// PM_NOREMOVE leaves the message in the queue, so the next GetMessage returns it again.
#define PM_REMOVE 0x0001

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_BORDER 0x00800000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
// The OR of CAPTION, SYSMENU, THICKFRAME, MINIMIZEBOX and MAXIMIZEBOX: 0x00C00000 | 0x00080000 |
// 0x00040000 | 0x00020000 | 0x00010000 = 0x00CF0000.
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_EX_ACCEPTFILES 0x00000010L

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMAXIMIZED 3
#define SW_RESTORE 9
#define SW_SHOWMINIMIZED 2
// SW_MAXIMIZE is only another name, so a switch over these values must not list both.
#define SW_MAXIMIZE SW_SHOWMAXIMIZED

// GetWindowPlacement / SetWindowPlacement. rcNormalPosition is the window's
// rectangle in its normal (restored) state as GetWindowRect gives it: the
// frame's top-left on the screen and the client area's size.
#define WPF_SETMINPOSITION 0x0001
#define WPF_RESTORETOMAXIMIZED 0x0002
// The caller sets length to sizeof(WINDOWPLACEMENT) before either call; any other value makes it
// fail with FALSE.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
typedef WINDOWPLACEMENT* LPWINDOWPLACEMENT;

// SetWindowPos.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
// From any thread: the move is queued to the GUI thread and the call returns at once.
#define SWP_ASYNCWINDOWPOS 0x4000

// RedrawWindow.
#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_UPDATENOW 0x0100

// Message boxes.
#define MB_OK 0x00000000u
// A message box type ORs one value from each group, and the masks pick a group back out. For
// example, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, and 0x124 & MB_TYPEMASK is 4,
// which is MB_YESNO.
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONMASK 0x000000F0u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u

// MessageBox returns one of these to name the button that closed it.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Standard cursors (resource ids of the system's cursors).
#define IDC_ARROW ((LPCTSTR)(ULONG_PTR)32512)
#define IDC_IBEAM ((LPCTSTR)(ULONG_PTR)32513)
#define IDC_WAIT ((LPCTSTR)(ULONG_PTR)32514)
#define IDC_CROSS ((LPCTSTR)(ULONG_PTR)32515)
#define IDC_UPARROW ((LPCTSTR)(ULONG_PTR)32516)
#define IDC_SIZENWSE ((LPCTSTR)(ULONG_PTR)32642)
#define IDC_SIZENESW ((LPCTSTR)(ULONG_PTR)32643)
#define IDC_SIZEWE ((LPCTSTR)(ULONG_PTR)32644)
#define IDC_SIZENS ((LPCTSTR)(ULONG_PTR)32645)
#define IDC_SIZEALL ((LPCTSTR)(ULONG_PTR)32646)
#define IDC_NO ((LPCTSTR)(ULONG_PTR)32648)
#define IDC_HAND ((LPCTSTR)(ULONG_PTR)32649)
#define IDC_APPSTARTING ((LPCTSTR)(ULONG_PTR)32650)
// The value is truncated to a WORD first, so MAKEINTRESOURCE(0x12345) gives the id 0x2345.
// IS_INTRESOURCE is true exactly when the pointer value fits in 16 bits.
#define MAKEINTRESOURCE(i) ((LPCTSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// GetSysColor indices.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
// The 3D names reuse the button indices, so both return the same colour.
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// MessageBeep.
#define MB_BEEP_DEFAULT 0xFFFFFFFFu

// Notification header of WM_NOTIFY.
typedef struct tagNMHDR {
    // hwndFrom and idFrom name the sending control, and code is the notification. OnNotify uses
    // hwndFrom to offer the message back to the sender's OnChildNotify.
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

// Window creation record handed to WM_CREATE and PreCreateWindow.
typedef struct tagCREATESTRUCT {
    // Note that the order is cy, cx, y, x. PreCreateWindow may change style here before the window
    // exists; a tree view adds its TVS_ bits this way.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCTSTR lpszName;
    LPCTSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT;

typedef struct tagPAINTSTRUCT {
    // BeginPaint fills this record and EndPaint takes it back; rcPaint is the area to redraw.
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// The smallest int, which is no ordinary coordinate, marks a position or size left to the default.
#define CW_USEDEFAULT ((int)0x80000000)
