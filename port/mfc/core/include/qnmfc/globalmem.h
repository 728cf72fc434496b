// Global memory blocks as DIB handles and clipboard data use them.
//
// GMEM_MOVEABLE gives a handle that GlobalLock turns into a pointer (valid
// until the matching GlobalUnlock); GMEM_FIXED gives the pointer itself.
// GMEM_ZEROINIT zero-fills new bytes. Blocks may be handed between threads;
// lock counts are atomic, but one block is resized or freed by one thread
// while no other uses it. Failures return null (or FALSE) and set
// GetLastError().
#pragma once

#include "qnmfc/afxdefs.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DDESHARE 0x2000u
#define GMEM_SHARE 0x2000u
#define GMEM_INVALID_HANDLE 0x8000u
#define GMEM_LOCKCOUNT 0x00FFu
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

AFX_EXT_CLASS HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
// Resizing a locked moveable block needs GMEM_MOVEABLE in flags; a fixed
// block only moves (giving a new handle) with GMEM_MOVEABLE.
AFX_EXT_CLASS HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
AFX_EXT_CLASS LPVOID WINAPI GlobalLock(HGLOBAL mem);
// Non-zero while the block is still locked.
AFX_EXT_CLASS BOOL WINAPI GlobalUnlock(HGLOBAL mem);
// Null on success, the handle when it could not be freed.
AFX_EXT_CLASS HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
AFX_EXT_CLASS SIZE_T WINAPI GlobalSize(HGLOBAL mem);
AFX_EXT_CLASS UINT WINAPI GlobalFlags(HGLOBAL mem);
// The handle of a block from the pointer GlobalLock returned.
AFX_EXT_CLASS HGLOBAL WINAPI GlobalHandle(LPCVOID mem);
