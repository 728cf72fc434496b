// The window class of a control: the Qt widget inside the window's host
// widget and the control's default message handling. Private.
//
// Threads: the Qt widget is touched on the GUI thread only. The shadow
// (`state`, under `lock`) is written on the GUI thread whenever the control
// changes, by program or by user, and may be read from any thread without
// going through the GUI thread, so workers never wait for it.
#pragma once

// Not in the public style list yet: no program asks for it.
#ifndef SS_NOPREFIX
#define SS_NOPREFIX 0x80L
#endif

#include "qnmfcgui/wintypes.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QWidget;
class CWnd;

namespace qn::gui {

struct ControlState {
    int check = 0;
    int pos = 0, lo = 0, hi = 100, page = 10, step = 10;
    int curSel = -1;
    std::vector<std::string> items;
    std::vector<DWORD_PTR> data;
    std::vector<bool> selected;
};

class ControlImpl {
public:
    virtual ~ControlImpl() = default;
    // The control's own handling of a message; false lets CWnd's default
    // handle it.
    virtual bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    // The Qt widget that shows the control (GUI thread).
    virtual QWidget* Widget() const = 0;
    // Called once the control is registered and its window complete, with
    // the window's text (GUI thread).
    virtual void Created(const char* /*text*/) {}
    // The height the control's window takes when a caller asks for
    // `height` (GUI thread, from MoveWindow). Most controls take it whole.
    virtual int WindowHeight(int height) { return height; }

    HWND hwnd = nullptr;
    DWORD style = 0;
    unsigned long seq = 0;  // creation order among siblings

    mutable std::mutex lock;
    ControlState state;

    // WM_COMMAND with the code to the parent (GUI thread).
    void Command(UINT code) const;
    // WM_HSCROLL or WM_VSCROLL to the parent (GUI thread).
    void Scroll(bool vertical, UINT code, int pos) const;
    // WM_NOTIFY to the parent (GUI thread).
    LRESULT Notify(NMHDR* hdr) const;
    // Keeps the window text (what GetWindowText reads) in step.
    void SetTitle(const std::string& text) const;
    std::string Title() const;
};

// Makes the window of a control of class `cls` for `wnd` (GUI thread).
// False for an unknown class or a failed creation.
bool CreateControl(CWnd* wnd, const char* cls, const char* text, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, const char* items);
// Makes wnd's existing window (one that is not a control yet) behave as a
// control of class `cls`: a view whose client is a control (GUI thread).
// wnd's DefWindowProc must pass messages to QnControlDefWindowProc.
bool AttachControl(CWnd* wnd, const char* cls, const char* text, DWORD style, const char* items);

// The control of a window, null for other windows (any thread).
std::shared_ptr<ControlImpl> ControlOf(HWND h);

// Factories of the control classes, one per source file.
std::shared_ptr<ControlImpl> MakeEdit(QWidget* host, DWORD style, const char* text);
std::shared_ptr<ControlImpl> MakeStatic(QWidget* host, DWORD style, const char* text);
std::shared_ptr<ControlImpl> MakeButton(QWidget* host, DWORD style, const char* text);
std::shared_ptr<ControlImpl> MakeComboBox(QWidget* host, DWORD style, const char* items);
std::shared_ptr<ControlImpl> MakeListBox(QWidget* host, DWORD style, const char* items);
std::shared_ptr<ControlImpl> MakeTrackbar(QWidget* host, DWORD style);
std::shared_ptr<ControlImpl> MakeProgress(QWidget* host, DWORD style);
std::shared_ptr<ControlImpl> MakeScrollBar(QWidget* host, DWORD style);
std::shared_ptr<ControlImpl> MakeTree(QWidget* host, DWORD style);

} // namespace qn::gui
