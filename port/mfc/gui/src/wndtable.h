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
    CWnd* wnd = nullptr; // dereferenced on the GUI thread only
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
std::size_t ControlRecords();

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
