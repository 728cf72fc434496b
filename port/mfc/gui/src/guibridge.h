// The GUI thread's side of the layer: Qt's application object, the wake-up
// of Qt's loop when another thread posts, and the host widgets. Private.
//
// Only the GUI thread calls into Qt. Other threads reach it through the GUI
// thread's message queue, which wakes Qt by writing to an eventfd that a
// socket notifier watches: a plain POSIX write, no Qt call.
#pragma once

#include <string>

#include "msgqueue.h"
#include "wndtable.h"

#include <functional>
#include <memory>

class QWidget;
class QPoint;
class QSize;
class CException;

namespace qn::gui {

bool Init(int& argc, char** argv);
bool HasGui();
bool IsGuiThread();
DWORD GuiThreadId();
std::shared_ptr<ThreadQueue> GuiQueue();

// Runs fn on the GUI thread: inline when called there, else queued.
// Async returns at once; Sync blocks until fn has run and returns false
// (fn not run) when there is no GUI.
void RunOnGuiAsync(std::function<void()> fn);
bool RunOnGuiSync(const std::function<void()>& fn);

// Dispatches the items queued for the GUI thread when this call started
// (GUI thread).
void Drain();
// One pass of Qt's pending events without waiting (GUI thread). Outside any
// event loop and any window message, it also runs the deferred deletes (of
// the widgets of destroyed windows), as returning to the loop would.
void ProcessPendingEvents();
// Window messages being handled on this thread (nested calls count each).
std::size_t DispatchDepth();

// Schedules a repaint of the window's widget (any thread).
void RequestUpdate(HWND h);
QWidget* CreateHost(HWND h, QWidget* parent);
// Places a host widget: a child by its client area in its parent, a
// top-level window by its frame's top-left on the screen.
// Sizes are the client area's and a child's place counts from its parent's
// client origin, below a menu bar the parent may have (ClientTop).
void PlaceHost(QWidget* w, int x, int y, int cx, int cy);
// While one lives (GUI thread, nestable), the note a platform without a
// window manager (offscreen: tests and headless runs) gives at every change
// of a window's size hints is dropped; every other Qt message goes to the
// handler that was in place. The layer's fixed-size windows and Qt's own
// message boxes (which fix their size when shown) change those hints.
class QuietSizeHintNote {
public:
    QuietSizeHintNote();
    ~QuietSizeHintNote();
    QuietSizeHintNote(const QuietSizeHintNote&) = delete;
    QuietSizeHintNote& operator=(const QuietSizeHintNote&) = delete;
};
// Gives a top-level host widget its whole size (menu bar rows included).
// A captioned window without WS_THICKFRAME cannot be sized by a person, as
// on the original: its minimum and maximum sizes are its size, which is
// what window managers read to leave out the resize handles and to drop or
// disable the maximise button.
void SizeTopLevelHost(QWidget* w, int cx, int cy);
// Rows of w taken by its menu bar above the client area (0 for widgets
// that are no host or have none).
int ClientTop(const QWidget* w);
// The client area's size of a host widget.
QSize ClientSize(const QWidget* w);
// A child host's place in its parent's client area.
QPoint ClientPos(const QWidget* w);

void KickIdle();
void StartIdleProcessing();
// A click on the window (or on a child that takes no focus, such as the
// menu bar) leaves the focus where it was: frames and control bars, which
// on the original never take the focus from a click (GUI thread).
void TakeNoFocusFromClicks(HWND h);
// Follows Qt's focus so GetFocus can answer the window that had it while a
// menu holds it (GUI thread, once, from Init).
void TrackFocus();
int RunEventLoop();
void ExitEventLoop(int code);

// The screen size as the GUI thread last saw it (1024 x 768 without a GUI).
SIZE ScreenSize();

// Applies the current cursor to the widget under the mouse (GUI thread).
void ApplyCursor(HCURSOR c);

// What a CException thrown by a window procedure leaves (CWinThread's
// default, also used when the thread has no CWinThread).
LRESULT DefaultWndProcException(CException* e, const MSG* pMsg);

// Dispatch of a posted message that reached the GUI thread's queue.
void DispatchPosted(MSG& m);

// The user's documents folder (Qt's documents location when it exists,
// else the home folder): where file dialogs start without a folder of their
// own and where printing puts its PDF file.
std::string DocumentsFolder();
// The file the print dialog's live question names (set by the job that
// asks, empty otherwise). GUI thread only.
void SetPrintFileAsked(const std::string& path);
std::string PrintFileAsked();

} // namespace qn::gui
