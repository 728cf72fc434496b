// The visible menu bar of a frame: a QMenuBar child of the frame's widget,
// laid out by the frame above its bars. Private; GUI thread only.
#pragma once

#include "qnmfcgui/wintypes.h"

#include <QPointer>

class CWnd;
class QMenuBar;

namespace qn::gui {

class FrameMenuBar {
public:
    // firstLetters: a top-level entry without a mnemonic takes its first
    // letter as one (Alt+letter opens it), as the menus of the system's
    // dialogs are written without any.
    explicit FrameMenuBar(CWnd* frame, bool firstLetters = false);
    ~FrameMenuBar();
    FrameMenuBar(const FrameMenuBar&) = delete;
    FrameMenuBar& operator=(const FrameMenuBar&) = delete;

    // Shows the top level of menu (none: no bar). Popups are filled when
    // they open, after WM_INITMENUPOPUP to the frame.
    void Rebuild(HMENU menu);
    // Brings texts and enabled states of the top-level entries in line
    // with the menu; rebuilds when the entries changed in number.
    void Sync();
    // Height the bar takes, 0 without a menu.
    int Height() const;
    void Place(int x, int y, int cx);
    // The Qt bar (null until the first Rebuild with a menu).
    QMenuBar* Bar() const;
    // Opens the top-level popup at index as a click on the bar does (keys
    // then move through the bar's popups): false when it is no enabled
    // popup.
    bool OpenPopup(int index);

private:
    CWnd* frame_;
    bool firstLetters_;
    HMENU menu_ = nullptr;
    QPointer<QMenuBar> bar_;
};

} // namespace qn::gui
