// CConsole: a window that shows what the process writes to standard output,
// as a console window does on the original platform.
//
// Create, RedirectToConsole and DestroyConsole belong to the GUI thread.
// While redirected, any thread may write to standard output: a reader thread
// of the console takes the bytes, copies them on to the previous standard
// output (so a terminal still sees them) and shows the latest lines.
#pragma once

#include "qnmfcgui.h"

#include <memory>

class AFX_EXT_CLASS CConsole {
public:
    CConsole();
    // DestroyConsole.
    virtual ~CConsole();
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    // Makes the console window (titled "Console"), shown when `show` is
    // non-zero. Non-zero on success, also when it exists already. The
    // console closes by itself (DestroyConsole) when the application's
    // event loop ends.
    BOOL Create(int show);
    // Sends standard output and standard error into the console, so the
    // diagnostics the system prints show there too; the argument is the
    // original's and selects nothing here. Non-zero on success.
    BOOL RedirectToConsole(int mode);
    // Gives the streams back and closes the window. Safe to call again.
    void DestroyConsole();

    BOOL IsCreated() const;
    // The text shown, for tests and for copying out.
    CString GetText() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
