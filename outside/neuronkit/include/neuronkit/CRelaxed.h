// A value that one thread writes while others read it without a lock.
#pragma once

#include <atomic>

// The network's live values (activations, biases, weights) are written by
// the training thread while the GUI thread paints them without a lock. Each
// such field is a CRelaxed<double>: it converts to and from T like a plain
// field, but every access through the conversion, assignment, Get or Set is
// a relaxed atomic load or store, so a reader sees some recent whole value
// and never a torn one. It orders nothing else: a reader that needs a
// consistent picture waits for the training to end.
//
// Compound assignment is load-then-store, not an atomic read-modify-write:
// each field has one writer at a time. That writer may also read with
// Owned(), a plain load: reads never race with reads, and the writer's own
// stores are ordered before its later loads anyway. Pass Get() (or a cast)
// to printf.
template <class T> class CRelaxed {
public:
    static_assert(std::atomic_ref<T>::is_always_lock_free);

    CRelaxed(T value = T()) noexcept : m_value(value) {}
    CRelaxed(const CRelaxed& other) noexcept : m_value(other.Get()) {}
    CRelaxed& operator=(const CRelaxed& other) noexcept {
        Set(other.Get());
        return *this;
    }
    CRelaxed& operator=(T value) noexcept {
        Set(value);
        return *this;
    }

    operator T() const noexcept { return Get(); }
    T Get() const noexcept {
        return std::atomic_ref<T>(const_cast<T&>(m_value)).load(std::memory_order_relaxed);
    }
    void Set(T value) noexcept {
        std::atomic_ref<T>(m_value).store(value, std::memory_order_relaxed);
    }
    // Only on the thread that is this value's writer at the time.
    T Owned() const noexcept { return m_value; }

    CRelaxed& operator+=(T delta) noexcept {
        Set(Owned() + delta);
        return *this;
    }
    CRelaxed& operator-=(T delta) noexcept {
        Set(Owned() - delta);
        return *this;
    }

private:
    alignas(std::atomic_ref<T>::required_alignment) T m_value;
};
