// The Qt widget that hosts one CWnd: shows the window's surface and turns
// Qt's events into the window's messages. GUI thread only. Private.
#pragma once

#include "qnmfcgui/wintypes.h"

#include <QPointer>
#include <QWidget>

#include <climits>

namespace qn::gui {

class HostWidget : public QWidget {
public:
    HostWidget(HWND h, QWidget* parent);
    HWND Hwnd() const { return hwnd_; }
    // The host widget last under the mouse (for SetCursor).
    static HWND LastMouseWindow();
    // The window's screen rectangle in the table, and its descendants',
    // from the widget's geometry now.
    void UpdateGeometry();
    // WM_SIZE with the widget's size now, when it differs from the last one
    // told. MoveWindow calls it: Qt holds a hidden window's resize event
    // back until it is shown, yet the window's own size rule must run at
    // the move, as it does for a window on screen.
    void NoteSize();
    // Rows at the top that a top-level window's menu bar takes (0: none).
    // There is no non-client area in Qt, so the bar is a child of this
    // widget and the client area starts below it: the surface, WM_SIZE,
    // the mouse and the children all count from there.
    int ClientTop() const { return clientTop_; }
    // Gives the strip above the client area to bar (null, 0: no bar). The
    // client area keeps its size and its children their client places: the
    // widget grows or shrinks by the difference.
    void SetNonClientBar(QWidget* bar, int height);
    // A top-level window was placed with its frame's top-left at `at`.
    // Until the window manager has framed the window its frame is not known
    // and the window may land by its client area instead (Qt places a
    // window already made but not yet framed so); the frame is put at `at`
    // as soon as it is known.
    void NoteFramePlace(QPoint at);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void Mouse(QMouseEvent* e, UINT message);
    void UpdateOwnGeometry();
    // WM_MOVE with the client area's position, when it differs from the
    // last one told.
    void NoteMove();
    // Puts the frame where NoteFramePlace asked once the frame is known.
    void SettleFramePlace();

    LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam);
    const HWND hwnd_;
    SIZE lastSize_{-1, -1};
    int clientTop_ = 0;
    QPointer<QWidget> bar_;
    QPoint lastPos_{INT_MIN, INT_MIN};
    bool framePlacePending_ = false;
    QPoint framePlace_;
};

} // namespace qn::gui
