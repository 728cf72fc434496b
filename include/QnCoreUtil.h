// Printf-style message boxes, the console line writer, the one-message pump
// every waiting loop uses; the table of version numbers comes with QnVersion.h.
//
// Threads: every function may be called from any thread. A box is modal on
// the calling thread (the GUI layer runs it on the GUI thread while the
// caller blocks). PumpOneMessage handles only messages of the calling
// thread; on the GUI thread it lets the whole user interface run once.
//
// Formatting: the text is formatted into a 1024-byte buffer; anything past
// 1023 characters is cut off, never written beyond the buffer.
#pragma once

#include "QnVersion.h"
#include "qnmfcgui.h"

class CStdioEdit;

// Library-wide console for ConsolePrintf; null (no console) unless a host
// program sets it. The pointed-to edit control is not owned.
extern AFX_EXT_CLASS CStdioEdit* g_pQnConsole;

AFX_EXT_CLASS void MessageBoxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// IDYES (6) or IDNO (7).
AFX_EXT_CLASS int YesNoBoxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 0 without a console; otherwise the number of characters appended.
AFX_EXT_CLASS int ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Takes and dispatches at most one pending message; never waits.
AFX_EXT_CLASS void PumpOneMessage();
