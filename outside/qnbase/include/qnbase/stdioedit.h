// CStdioEdit: a multi-line edit that receives console text.
//
// Puts appends at the end of the text and shows the end. A "\n" becomes a
// line break (written as "\r\n", so text that already has CR LF is left as
// it is). The text is bounded: when it would pass GetMaxText() characters the
// oldest lines are dropped until three quarters of the limit are left, so a
// long run never grows the control without end.
//
// Threads: Puts may be called from any thread while the control's window
// exists (creating, subclassing and destroying it stay on the GUI thread and
// happen before and after other threads use it). On the GUI thread the text
// is appended at once, after anything still waiting from other threads;
// another thread adds it to a waiting buffer and posts one message to the
// control, and the GUI thread appends the whole buffer when that message
// arrives. Puts never waits for the GUI thread. Text is shown in the order of
// the Puts calls as seen by the buffer's lock. Without a window the text is
// dropped.
#pragma once

#include "qnmfcgui.h"

#include <atomic>
#include <mutex>
#include <string>

class AFX_EXT_CLASS CStdioEdit : public CEdit {
    DECLARE_DYNAMIC(CStdioEdit)
public:
    CStdioEdit();
    ~CStdioEdit() override;

    void Puts(const char* text);

    // The most characters kept (at least 64). Any thread; a change applies
    // from the next append on.
    void SetMaxText(int nChars);
    int GetMaxText() const { return m_maxText.load(std::memory_order_relaxed); }

    static constexpr int kDefaultMaxText = 64 * 1024;

protected:
    LRESULT OnAppendWaiting(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void AppendWaiting();                  // GUI thread
    void AppendNow(const std::string& text); // GUI thread

    std::atomic<int> m_maxText{kDefaultMaxText}; // read by every Puts

    // Text from other threads for the GUI thread; m_posted: a message that
    // will take it is on its way.
    std::mutex m_lock;
    std::string m_waiting;
    bool m_posted = false;
    bool m_lastWasCR = false; // under m_lock: the last character taken was '\r'
    bool m_shownCR = false;   // GUI thread: the last character appended was '\r'
};
