// Modal message boxes, from any thread.
//
// On the GUI thread a real Qt box runs. From another thread the box runs on
// the GUI thread while the calling thread blocks, so the box is modal on the
// calling thread. Without a GUI application the text goes to standard error
// and the default button is the answer.
//
// Tests install a CQnMessageBoxScript: while one exists no box is shown;
// every box is recorded (caption, text, type, asking thread) and answered by
// the next scripted answer, or by the default button once the script is
// spent. The script answers where the box would have run (the GUI thread
// when there is an application), so a worker still blocks until the GUI
// thread gets to it.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

#include <cstddef>
#include <string>
#include <vector>

AFX_EXT_CLASS int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// A null caption gives "Error", as on the original platform.
AFX_EXT_CLASS int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);

struct QnMessageBoxRecord {
    std::string caption;
    std::string text;
    UINT type = 0;
    DWORD threadId = 0; // the thread that asked
    int answer = 0;
};

// The answer a box of this type gives when nobody chooses: its default button.
AFX_EXT_CLASS int QnDefaultMessageBoxAnswer(UINT nType);

class AFX_EXT_CLASS CQnMessageBoxScript {
public:
    explicit CQnMessageBoxScript(std::vector<int> answers = {});
    ~CQnMessageBoxScript();
    CQnMessageBoxScript(const CQnMessageBoxScript&) = delete;
    CQnMessageBoxScript& operator=(const CQnMessageBoxScript&) = delete;

    void Push(int answer);
    std::vector<QnMessageBoxRecord> Records() const;
    std::size_t Count() const;
};

inline int MessageBoxA(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    return MessageBox(hWnd, lpText, lpCaption, uType);
}
