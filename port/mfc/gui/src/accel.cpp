// Accelerator tables: entries copied from the registry or the caller, keyed
// by handle; the modifier state comes from the host widgets' input events.
#include "qnmfcgui/accel.h"
#include "qnmfcgui/resource.h"
#include "qnmfcgui/winapi.h"

#include "keystate.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

// An accelerator handle is the address of one of these tables, and the entries are a copy, so the
// caller's array or the registry resource is not read again after the table is made.
struct AccelTable {
    std::vector<ACCEL> entries;
};

// Bit flags held in g_mods; TranslateAccelerator compares an entry's FSHIFT, FCONTROL and FALT
// against them one by one.
enum : unsigned { kShift = 1, kControl = 2, kAlt = 4 };
// Read without g_lock; each load takes all three modifier bits together as one value.
std::atomic<unsigned> g_mods{0};

// Guards both registries and every table reached through them; each public function below takes it
// before it touches a table.
std::mutex g_lock;
// Tables made from the registry stay for the process, one per resource.
std::map<const QN_ACCEL*, std::unique_ptr<AccelTable>>& Loaded()
{
    // Allocated and never deleted, so the map stays usable during static destruction.
    static auto* m = new std::map<const QN_ACCEL*, std::unique_ptr<AccelTable>>;
    return *m;
}
// Tables from CreateAcceleratorTable, the only ones DestroyAcceleratorTable deletes.
std::set<AccelTable*>& Created()
{
    static auto* s = new std::set<AccelTable*>;
    return *s;
}

// A handle counts only if it is one of the addresses in either registry, so a stale or foreign
// pointer fails here instead of being read; loaded tables take a linear scan, and the caller must
// hold g_lock.
bool Known(AccelTable* t)
{
    if (!t)
        return false;
    if (Created().count(t))
        return true;
    for (const auto& [res, table] : Loaded())
        if (table.get() == t)
            return true;
    return false;
}

// An integer resource gives its value; "#12" or "12" gives 12; "12a", "" or "#" gives 0.
UINT IdFromName(LPCTSTR name)
{
    if (IS_INTRESOURCE(name))
        return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    if (*name == '#')
        ++name;
    char* end = nullptr;
    const unsigned long v = std::strtoul(name, &end, 10);
    // end != name rejects an empty string, for which strtoul returns 0 and leaves end pointing at
    // the terminator.
    return (end && *end == '\0' && end != name) ? static_cast<UINT>(v) : 0;
}

} // namespace

// All three bits are replaced together, so a caller passes the full current state, not a change.
void qn::gui::SetKeyModifiers(bool shift, bool control, bool alt)
{
    g_mods.store((shift ? kShift : 0u) | (control ? kControl : 0u) | (alt ? kAlt : 0u), std::memory_order_relaxed);
}

// Only Shift, Control and Alt are tracked; any other key reads as up, and the toggle bit is never
// set; down is 0x8000, so the SHORT is negative.
SHORT GetKeyState(int nVirtKey)
{
    const unsigned m = g_mods.load(std::memory_order_relaxed);
    bool down = false;
    switch (nVirtKey) {
    case VK_SHIFT: down = m & kShift; break;
    case VK_CONTROL: down = m & kControl; break;
    case VK_MENU: down = m & kAlt; break;
    default: break;
    }
    return down ? static_cast<SHORT>(0x8000u) : 0;
}

// Same snapshot as GetKeyState; there is no separate asynchronous state.
SHORT GetAsyncKeyState(int vKey) { return GetKeyState(vKey); }

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCTSTR lpTableName)
{
    if (!lpTableName)
        return nullptr;
    // A name that does not parse becomes id 0 and is looked up like any other id.
    const QN_ACCEL* res = QnFindAccelerators(hInstance, IdFromName(lpTableName));
    if (!res)
        return nullptr;
    std::lock_guard lock(g_lock);
    // operator[] inserts an empty slot on first use and it is filled under the lock, so two loads
    // of resource 5 return the same handle.
    auto& slot = Loaded()[res];
    if (!slot) {
        slot = std::make_unique<AccelTable>();
        for (int i = 0; i < res->count; ++i)
            slot->entries.push_back({res->entries[i].fVirt, res->entries[i].key, res->entries[i].cmd});
    }
    return reinterpret_cast<HACCEL>(slot.get());
}

// Each call makes a new table, even for identical entries, and it lives until
// DestroyAcceleratorTable.
HACCEL CreateAcceleratorTable(LPACCEL paccel, int cAccel)
{
    if (!paccel || cAccel <= 0)
        return nullptr;
    auto* t = new AccelTable;
    t->entries.assign(paccel, paccel + cAccel);
    std::lock_guard lock(g_lock);
    Created().insert(t);
    return reinterpret_cast<HACCEL>(t);
}

BOOL DestroyAcceleratorTable(HACCEL hAccel)
{
    auto* t = reinterpret_cast<AccelTable*>(hAccel);
    std::lock_guard lock(g_lock);
    // Only created tables are freed; a loaded handle returns TRUE and stays, and an unknown handle
    // returns FALSE.
    if (Created().erase(t)) {
        delete t;
        return TRUE;
    }
    return Known(t);
}

int CopyAcceleratorTable(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries)
{
    auto* t = reinterpret_cast<AccelTable*>(hAccelSrc);
    std::lock_guard lock(g_lock);
    if (!Known(t))
        return 0;
    const int n = static_cast<int>(t->entries.size());
    if (!lpAccelDst)
        return n;
    // A negative count counts as 0; with 5 entries and room for 3, 3 are copied and 3 returned; a
    // null destination returns 5.
    const int copied = std::min(n, std::max(0, cAccelEntries));
    for (int i = 0; i < copied; ++i)
        lpAccelDst[i] = t->entries[static_cast<size_t>(i)];
    return copied;
}

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg)
{
    if (!lpMsg || !::IsWindow(hWnd))
        return 0;
    const UINT msg = lpMsg->message;
    const bool keyDown = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    const bool character = msg == WM_CHAR || msg == WM_SYSCHAR;
    // Returning 0 leaves key-up and other messages for normal dispatch.
    if (!keyDown && !character)
        return 0;
    const unsigned m = g_mods.load(std::memory_order_relaxed);
    WORD cmd = 0;
    bool found = false;
    {
        std::lock_guard lock(g_lock);
        auto* t = reinterpret_cast<AccelTable*>(hAccTable);
        if (!Known(t))
            return 0;
        // Entries are tried in table order and the first match wins.
        for (const ACCEL& a : t->entries) {
            // Virtual-key entries match key-down messages and need all three modifiers to agree
            // exactly: an FCONTROL-only entry does not match Ctrl+Shift.
            if (a.fVirt & FVIRTKEY) {
                if (!keyDown || a.key != static_cast<WORD>(lpMsg->wParam))
                    continue;
                if (((a.fVirt & FSHIFT) != 0) != ((m & kShift) != 0) ||
                    ((a.fVirt & FCONTROL) != 0) != ((m & kControl) != 0) ||
                    ((a.fVirt & FALT) != 0) != ((m & kAlt) != 0))
                    continue;
            } else {
                // Character entries match WM_CHAR or WM_SYSCHAR by the character code; only Alt is
                // compared, and Shift and Control are ignored.
                if (!character || a.key != static_cast<WORD>(lpMsg->wParam))
                    continue;
                if (((a.fVirt & FALT) != 0) != ((m & kAlt) != 0))
                    continue;
            }
            cmd = a.cmd;
            found = true;
            break;
        }
    }
    // The message is sent after the lock is released, so a WM_COMMAND handler can call these
    // functions without blocking on the non-recursive g_lock; the high word 1 marks the command as
    // coming from an accelerator.
    if (!found)
        return 0;
    ::SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
    return 1;
}
