// The process-wide window table. Private.
// Thread-safe. Handles carry a generation, so a destroyed window's handle
// never names another window.
#pragma once

#include "surface.h"
#include "qnmfcgui/wintypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CWnd;
class QWidget;

namespace qn::gui {

struct WndShared {
    HWND hwnd = nullptr;
    CWnd* wnd = nullptr; // dereferenced on the owner thread only
    // The thread that made the window and dispatches its messages; 0 for the
    // GUI thread. Set before the window enters the table, never changed.
    DWORD owner = 0;
    // A WM_PAINT waits in the owner's queue (worker-owned windows only).
    std::atomic<bool> paintPosted{false};
    std::shared_ptr<gdi::Surface> surface;

    // Guarded by WndTable::Lock().
    std::string title;
    HWND parent = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT screen{};    // client area in screen coordinates
    // How far a top-level window's client area lies inside the frame the
    // window manager drew around it (0 for child and frameless windows):
    // the window's own rectangle starts at the frame, as a person sees it.
    POINT frameInset{};
    // The frame's inset without the menu bar, as last seen in the normal
    // state (neither maximised nor minimised): where a maximised window's
    // normal rectangle starts.
    POINT normalFrameInset{};
    bool visible = false;
    bool enabled = true;
    bool hasInvalid = false;
    RECT invalid{};   // bounding rectangle of everything invalidated
    bool erase = false;
    std::uint64_t invalidSerial = 0; // grows with every invalidation

    std::atomic<bool> updatePending{false};
    // Set on the GUI thread when destruction starts; read by FindWindow.
    std::atomic<bool> destroying{false};

    // GUI thread only.
    QWidget* widget = nullptr;
    std::map<UINT_PTR, int> timers; // id -> Qt timer id
    std::map<UINT_PTR, TIMERPROC> timerProcs;
};

// Records kept per window outside the table, dropped when the window is
// destroyed (DestroyWindow calls them), with their sizes for tests.
void ForgetSubclass(HWND h);
std::size_t SubclassRecords();
void ForgetIcons(HWND h);
std::size_t IconRecords();
void ForgetControl(HWND h);
std::size_t ControlRecords();

// Whether the calling thread dispatches this window's messages.
bool OwnedByCaller(const WndShared& w);
// Hands a message that the GUI thread produced for a worker-owned window to
// the owner's queue as a posted message (value-carrying messages only;
// WM_PAINT is coalesced). Returns whether it was queued.
bool ForwardToOwner(const std::shared_ptr<WndShared>& w, UINT message, WPARAM wParam, LPARAM lParam);

class WndTable {
public:
    static std::recursive_mutex& Lock();
    static HWND Add(const std::shared_ptr<WndShared>& w);
    static void Remove(HWND h);
    // Null for a stale or unknown handle.
    static std::shared_ptr<WndShared> Find(HWND h);
    static std::vector<std::shared_ptr<WndShared>> All();
    // Live windows.
    static std::size_t Count();
};

} // namespace qn::gui
