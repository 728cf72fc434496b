// Accelerator tables and the keyboard state they read.
//
// A table comes from the resource registry (LoadAccelerators) or from an
// array (CreateAcceleratorTable). TranslateAccelerator matches a key-down
// (virtual-key entries: the key and exactly the Shift/Ctrl/Alt state the
// entry asks for) or a character (character entries: the character, with
// Alt only when FALT is set) and sends WM_COMMAND with HIWORD(wParam) 1 to
// the window; the frame then checks the command's update handler before it
// routes it, so a disabled command does nothing.
//
// GetKeyState reports Shift, Ctrl and Alt as the GUI thread last saw them
// with a key or mouse event (0x8000 bit set while down); other keys read 0.
//
// Threads: tables may be made and read from any thread; TranslateAccelerator
// runs on the thread that owns the window (the GUI thread).
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

// Null when the module has no table of that id (MAKEINTRESOURCE) or name
// ("#128" or "128"). The handle lives as long as the process; destroying
// it does nothing.
AFX_EXT_CLASS HACCEL LoadAccelerators(HINSTANCE hInstance, LPCTSTR lpTableName);
// A table of our own; DestroyAcceleratorTable frees it.
AFX_EXT_CLASS HACCEL CreateAcceleratorTable(LPACCEL paccel, int cAccel);
AFX_EXT_CLASS BOOL DestroyAcceleratorTable(HACCEL hAccel);
// With a null buffer: the number of entries; else copies up to cAccelEntries.
AFX_EXT_CLASS int CopyAcceleratorTable(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
// Nonzero when the message was an accelerator of the table (the command
// was sent to hWnd).
AFX_EXT_CLASS int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
AFX_EXT_CLASS SHORT GetKeyState(int nVirtKey);
AFX_EXT_CLASS SHORT GetAsyncKeyState(int vKey);
