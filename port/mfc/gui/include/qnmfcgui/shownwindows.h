// For tests: the top-level windows shown while a log exists.
//
// A window is written down each time `ShowWindow` (directly, through
// `SetWindowPos`, a `WS_VISIBLE` style at creation or a modeless dialog's
// creation) turns it from hidden to visible, with its caption at that moment.
// Child windows are not. One log at a time: a second one made while the first
// lives records nothing. Thread-safe; the windows are shown on the GUI thread.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

#include <cstddef>
#include <string>
#include <vector>

struct QnShownWindow {
    HWND hwnd = nullptr;
    std::string caption;
};

class AFX_EXT_CLASS CQnShownWindowLog {
public:
    CQnShownWindowLog();
    ~CQnShownWindowLog();
    CQnShownWindowLog(const CQnShownWindowLog&) = delete;
    CQnShownWindowLog& operator=(const CQnShownWindowLog&) = delete;

    std::vector<QnShownWindow> Records() const;
    // Whether a window of this caption was shown.
    bool Shown(const char* caption) const;
    void Clear();
};
