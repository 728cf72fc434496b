// The clipboard on Qt's clipboard, so other programs of this system (and,
// for text and DIBs, other desktop programs) see what one puts there.
//
// Formats: CF_TEXT (text/plain), CF_DIB (a packed DIB; also offered as
// image/bmp with the 14-byte file header added), and private formats from
// RegisterClipboardFormat: the same name gives the same id within a process
// and the same MIME type ("application/x-qn-clipboard-" + the name with
// anything but letters, digits, '-', '.', '_' as %XX) in every process, so
// ids may differ between processes but the data meets.
//
// Usage as on the original platform: OpenClipboard, EmptyClipboard,
// SetClipboardData with a GMEM_MOVEABLE block (the clipboard owns the block
// from then on and frees it), CloseClipboard, which publishes what was set.
// GetClipboardData returns a block the clipboard owns; it stays valid until
// the clipboard is emptied or the same format is asked for again.
//
// Threads: one thread at a time has the clipboard open (OpenClipboard fails
// elsewhere until CloseClipboard); Qt is reached on the GUI thread.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8

AFX_EXT_CLASS UINT RegisterClipboardFormat(LPCTSTR lpszFormat);
AFX_EXT_CLASS BOOL OpenClipboard(HWND hWndNewOwner);
AFX_EXT_CLASS BOOL EmptyClipboard();
// Takes ownership of hMem on success (returns it); null on failure (the
// clipboard not open by this thread, an unknown format, a null block).
AFX_EXT_CLASS HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
AFX_EXT_CLASS HANDLE GetClipboardData(UINT uFormat);
AFX_EXT_CLASS BOOL IsClipboardFormatAvailable(UINT format);
AFX_EXT_CLASS BOOL CloseClipboard();
