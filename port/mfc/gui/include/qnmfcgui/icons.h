// Icons and resource bitmaps by id: the standard icons, icons and bitmaps
// from the resource registry, and drawing icons on a DC.
//
// Handles: LoadIcon hands out shared icons, one per (module, id), that live
// as long as the process; DestroyIcon accepts them and leaves them alone, as
// the original platform does with shared icons. Icon handles are checked:
// a value that is not a live icon is refused, never dereferenced.
//
// Threads: every function here may be called from any thread.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

// Standard icons (LoadIcon with a null module).
#define IDI_APPLICATION ((LPCTSTR)(ULONG_PTR)32512)
#define IDI_HAND ((LPCTSTR)(ULONG_PTR)32513)
#define IDI_QUESTION ((LPCTSTR)(ULONG_PTR)32514)
#define IDI_EXCLAMATION ((LPCTSTR)(ULONG_PTR)32515)
#define IDI_ASTERISK ((LPCTSTR)(ULONG_PTR)32516)
#define IDI_WINLOGO ((LPCTSTR)(ULONG_PTR)32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// DrawIconEx flags.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;   // monochrome: white where transparent, black where opaque
    HBITMAP hbmColor;  // the picture, transparent pixels black
} ICONINFO, *PICONINFO;

// A null module with a standard id (IDI_...) gives the standard icon; any
// other module that is not a registered resource table (the application's
// instance handle, say) searches as a null-module resource lookup does.
// Null when the icon is unknown or lpIconName is a string.
AFX_EXT_CLASS HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName);
// TRUE for a live icon (shared icons stay alive), FALSE otherwise.
AFX_EXT_CLASS BOOL DestroyIcon(HICON hIcon);
// Draws the icon at SM_CXICON x SM_CYICON (32 x 32), stretched from its own
// size; transparent pixels leave the destination alone.
AFX_EXT_CLASS BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon);
// cx or cy 0: the icon's own size, or SM_CXICON/SM_CYICON with
// DI_DEFAULTSIZE. DI_NORMAL draws through the mask; DI_MASK alone blackens
// the opaque pixels; DI_IMAGE alone copies the picture with its transparent
// pixels black. A flicker-free brush first fills the cx x cy area.
AFX_EXT_CLASS BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                              UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
// New bitmaps (the caller deletes both) for the icon's mask and picture.
AFX_EXT_CLASS BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);
// A bitmap resource as a new bitmap the caller deletes; null when unknown.
AFX_EXT_CLASS HBITMAP LoadBitmap(HINSTANCE hInstance, LPCTSTR lpBitmapName);
