// Guarded calls: a per-thread chain of jump buffers and one process-wide
// handler for the four fault signals that jumps back to the innermost guard
// of the faulting thread, or hands the signal on to whatever handled it
// before.
#include <setjmp.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "qnwin/guard.h"

namespace {

struct Guard {
    sigjmp_buf env;
    Guard* outer;
    volatile int signo;
    size_t lockMark;
};

thread_local Guard* t_guard = nullptr;

// Locks held through recording scope objects, oldest first. Past the
// capacity only the depth is counted: those locks are not given back.
struct LockRecord {
    QnLockRelease release;
    void* a;
    void* b;
};
constexpr size_t kMaxLockRecords = 64;
thread_local LockRecord t_locks[kMaxLockRecords];
thread_local size_t t_lockDepth = 0;

void releaseLocksDownTo(size_t mark)
{
    while (t_lockDepth > mark) {
        size_t i = --t_lockDepth;
        // Popped before the call, so a release that faults is not retried.
        if (i < kMaxLockRecords) t_locks[i].release(t_locks[i].a, t_locks[i].b);
    }
}
// Faults caused by a stack overflow need a stack of their own; it is given
// back when the thread ends.
struct AltStack {
    char* mem = nullptr;
    ~AltStack()
    {
        if (!mem) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(mem);
    }
};
thread_local AltStack t_altStack;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[4];
std::once_flag g_installOnce;

int slotOf(int signo)
{
    for (int i = 0; i < 4; ++i) {
        if (kSignals[i] == signo) return i;
    }
    return -1;
}

void faultHandler(int signo, siginfo_t* info, void* ctx)
{
    if (Guard* g = t_guard) {
        g->signo = signo;
        siglongjmp(g->env, 1);
    }
    // Not ours: behave as before the layer was loaded.
    const struct sigaction& prev = g_previous[slotOf(signo)];
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction) {
            prev.sa_sigaction(signo, info, ctx);
            return;
        }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(signo);
        return;
    }
    signal(signo, SIG_DFL);
    raise(signo);
}

void install()
{
    for (int i = 0; i < 4; ++i) {
        struct sigaction sa {};
        sa.sa_sigaction = faultHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigaction(kSignals[i], &sa, &g_previous[i]);
    }
}

void ensureAltStack()
{
    if (t_altStack.mem) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    constexpr size_t kSize = 64 * 1024;
    t_altStack.mem = static_cast<char*>(std::malloc(kSize));
    if (!t_altStack.mem) return;
    stack_t st{};
    st.ss_sp = t_altStack.mem;
    st.ss_size = kSize;
    sigaltstack(&st, nullptr);
}

DWORD codeOf(int signo)
{
    switch (signo) {
    case SIGFPE:
        return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGBUS:
        return EXCEPTION_IN_PAGE_ERROR;
    default:
        return EXCEPTION_ACCESS_VIOLATION;
    }
}

}  // namespace

BOOL QnGuardedCall(void (*fn)(void*), void* arg, DWORD* exceptionCode)
{
    std::call_once(g_installOnce, install);
    ensureAltStack();
    Guard g;
    g.outer = t_guard;
    g.signo = 0;
    g.lockMark = t_lockDepth;
    // The signal mask is saved so a fault's blocked signal is unblocked again
    // after the jump.
    if (sigsetjmp(g.env, 1) == 0) {
        t_guard = &g;
        try {
            fn(arg);
        } catch (...) {
            t_guard = g.outer;
            throw;
        }
        t_guard = g.outer;
        return TRUE;
    }
    t_guard = g.outer;
    releaseLocksDownTo(g.lockMark);
    if (exceptionCode) *exceptionCode = codeOf(g.signo);
    return FALSE;
}

void QnGuardHoldLock(QnLockRelease release, void* a, void* b)
{
    if (t_lockDepth < kMaxLockRecords) t_locks[t_lockDepth] = LockRecord{release, a, b};
    ++t_lockDepth;
}

void QnGuardDropLock(QnLockRelease release, void* a, void* b)
{
    if (t_lockDepth == 0) return;
    if (t_lockDepth > kMaxLockRecords) {
        --t_lockDepth;
        return;
    }
    // Scopes end newest first, so the record is nearly always the top one.
    for (size_t i = t_lockDepth; i-- > 0;) {
        const LockRecord& r = t_locks[i];
        if (r.release == release && r.a == a && r.b == b) {
            for (size_t k = i + 1; k < t_lockDepth; ++k) t_locks[k - 1] = t_locks[k];
            --t_lockDepth;
            return;
        }
    }
}
