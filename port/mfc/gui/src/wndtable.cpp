/*
 * A process-wide slot table that turns handles into shared window records. Add takes the most
 * recently freed slot, or appends a new one, and increments that slot's generation. Encode packs
 * the slot index plus one into the low 20 bits and the generation above it. Find and Remove
 * therefore reject a handle whose slot has been reused. The slot vectors and the recursive lock
 * are heap-allocated and never freed. The file also decides which thread dispatches a window's
 * messages and queues value-only messages to a worker owner.
 */
#include "wndtable.h"

#include "guibridge.h"
#include "msgqueue.h"

namespace qn::gui {

namespace {

struct Slot {
    // Incremented before each use, so a live window's generation is at least 1.
    std::uint64_t generation = 0;
    std::shared_ptr<WndShared> w;
};

// The table outlives every static: windows can still be destroyed at exit
// (a dialog held by a closure still queued for the main thread goes when
// that thread's queue does), after the statics made before them are gone.
std::vector<Slot>& Slots()
{
    static auto* s = new std::vector<Slot>;
    return *s;
}
std::vector<std::size_t>& FreeSlots()
{
    static auto* f = new std::vector<std::size_t>;
    return *f;
}

// The low part is index + 1, never 0, so a null handle never decodes.
constexpr int kIndexBits = 20;

HWND Encode(std::size_t index, std::uint64_t generation)
{
    // Example: index 2, generation 3 gives (3 << 20) | 3 = 3145731.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>((generation << kIndexBits) | (index + 1)));
}

bool Decode(HWND h, std::size_t& index, std::uint64_t& generation)
{
    const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h));
    const std::uint64_t low = v & ((1u << kIndexBits) - 1);
    if (low == 0)
        return false;
    index = static_cast<std::size_t>(low - 1);
    // Decoding 3145731 gives low 3, so index 2, and generation 3.
    generation = v >> kIndexBits;
    return true;
}

} // namespace

std::recursive_mutex& WndTable::Lock()
{
    static auto* m = new std::recursive_mutex;
    return *m;
}

HWND WndTable::Add(const std::shared_ptr<WndShared>& w)
{
    std::lock_guard g(Lock());
    std::size_t index;
    if (!FreeSlots().empty()) {
        index = FreeSlots().back();
        FreeSlots().pop_back();
    } else {
        index = Slots().size();
        Slots().emplace_back();
    }
    Slot& s = Slots()[index];
    // A fresh generation for the slot makes every handle issued from it before stop matching.
    ++s.generation;
    s.w = w;
    w->hwnd = Encode(index, s.generation);
    return w->hwnd;
}

void WndTable::Remove(HWND h)
{
    std::lock_guard g(Lock());
    std::size_t index;
    std::uint64_t generation;
    if (!Decode(h, index, generation) || index >= Slots().size())
        return;
    Slot& s = Slots()[index];
    // A stale handle or an already-freed slot is ignored, so a second Remove cannot put the same
    // index on the free list twice.
    if (s.generation != generation || !s.w)
        return;
    s.w.reset();
    FreeSlots().push_back(index);
}

std::shared_ptr<WndShared> WndTable::Find(HWND h)
{
    std::lock_guard g(Lock());
    std::size_t index;
    std::uint64_t generation;
    if (!Decode(h, index, generation) || index >= Slots().size())
        return nullptr;
    const Slot& s = Slots()[index];
    // A removed slot keeps its generation with a null record, so its old handle finds nothing both
    // before and after the slot is reused.
    return s.generation == generation ? s.w : nullptr;
}

std::vector<std::shared_ptr<WndShared>> WndTable::All()
{
    std::lock_guard g(Lock());
    std::vector<std::shared_ptr<WndShared>> out;
    for (const Slot& s : Slots())
        if (s.w)
            out.push_back(s.w);
    return out;
}

std::size_t WndTable::Count()
{
    std::lock_guard g(Lock());
    return Slots().size() - FreeSlots().size();
}

bool OwnedByCaller(const WndShared& w)
{
    // An owner of 0 means the GUI thread.
    return w.owner ? w.owner == ThisThreadId() : IsGuiThread();
}

bool ForwardToOwner(const std::shared_ptr<WndShared>& w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!w->owner)
        return false;
    // Only messages whose parameters are values may wait in a queue: the
    // pointers of the others would outlive what they point at.
    const bool valueOnly = message == WM_PAINT || message == WM_MOVE || message == WM_SIZE ||
                           message == WM_ACTIVATE || message == WM_SETFOCUS || message == WM_KILLFOCUS ||
                           message == WM_ENABLE || message == WM_CLOSE || message == WM_SHOWWINDOW ||
                           message == WM_SYSCOMMAND || message == WM_TIMER || message == WM_COMMAND ||
                           message == WM_CONTEXTMENU || message == WM_CAPTURECHANGED ||
                           (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
                           (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || message >= WM_USER;
    if (!valueOnly)
        return false;
    auto q = ThreadQueue::Find(w->owner);
    // If the owner thread has no queue, the message is not forwarded.
    if (!q)
        return false;
    // `exchange` returns the previous value. If a paint is already waiting, the call reports
    // success without queueing a second one.
    if (message == WM_PAINT && w->paintPosted.exchange(true, std::memory_order_acq_rel))
        return true;
    Item it;
    it.msg = {w->hwnd, message, wParam, lParam, 0, {}};
    q->Post(std::move(it));
    return true;
}

} // namespace qn::gui
