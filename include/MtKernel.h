// ThreadKit kernel objects: the waitable interface, events, mutexes,
// semaphores, the owning pointer for them, the wait-result helpers and the
// library's single error convention.
//
// Errors: a creating constructor or an operation that cannot report through
// a status throws the bare error code as `unsigned long` (no object, no
// text). Opening constructors never throw; they leave the code in Status().
//
// Threads: the wrappers add no locking of their own. A kernel object may be
// waited on or signalled from any thread; named objects work between
// processes. Construction and destruction belong to the owner's thread.
#pragma once

#include "qnwin.h"

// Wait results as the kernel reports them: 0..n-1 signalled (index),
// 128..128+n-1 abandoned mutex (index + 128), 258 time-out, 0xFFFFFFFF failure.
BOOL CMtIsValidHandle(void* h);
BOOL CMtWaitSucceeded(DWORD result, DWORD count);
BOOL CMtWaitAbandoned(DWORD result, DWORD count);
BOOL CMtWaitTimeout(DWORD result);
BOOL CMtWaitFailed(DWORD result);
DWORD CMtWaitSucceededIndex(DWORD result);
DWORD CMtWaitAbandonedIndex(DWORD result);

// Throws `code` as an `unsigned long`; the raising unit passes its file and
// line, which are not used.
[[noreturn]] void CMtInternalThrowError(DWORD code, const char* sourceFile, int line);

class CMtWaitableObject {
public:
    virtual HANDLE GetHandle() const = 0;
    virtual DWORD Status() const = 0;

protected:
    CMtWaitableObject() = default;
    // Never deleted through this interface, so the destructor is not virtual.
    ~CMtWaitableObject() = default;
};

// Owns its handle exclusively and closes it once, in the destructor; not
// copyable, so a handle is never shared by copying the wrapper.
class CMtKernel : public CMtWaitableObject {
public:
    HANDLE GetHandle() const override;
    DWORD Status() const override;
    virtual ~CMtKernel();

    CMtKernel(const CMtKernel&) = delete;
    CMtKernel& operator=(const CMtKernel&) = delete;

    DWORD Wait(DWORD timeoutMs) const;
    // Waits on this object (result 0) and `other` (result 1).
    DWORD WaitForTwo(CMtWaitableObject& other, BOOL waitAll, DWORD timeoutMs) const;
    operator void*() const;

protected:
    CMtKernel();
    [[noreturn]] void ThrowError(DWORD code);

    HANDLE m_hHandle;
    DWORD m_dwStatus;
};

class CMtEvent : public CMtKernel {
public:
    // Default: auto-reset, not signalled, unnamed. Status() 183 when a named
    // event already existed and was opened instead.
    CMtEvent(BOOL manualReset = FALSE, BOOL initialState = FALSE, const char* name = NULL,
             SECURITY_ATTRIBUTES* security = NULL);
    CMtEvent(const char* name, BOOL inheritHandle, DWORD desiredAccess);

    BOOL Set();
    BOOL Reset();
    BOOL Pulse();
};

class CMtMutex : public CMtKernel {
public:
    CMtMutex(BOOL initialOwner = FALSE, const char* name = NULL,
             SECURITY_ATTRIBUTES* security = NULL);
    CMtMutex(const char* name, BOOL inheritHandle, DWORD desiredAccess);

    BOOL Release();
};

class CMtSemaphore : public CMtKernel {
public:
    CMtSemaphore(int initialCount, int maximumCount, const char* name = NULL,
                 SECURITY_ATTRIBUTES* security = NULL);
    CMtSemaphore(const char* name, BOOL inheritHandle, DWORD desiredAccess);

    // Stores the previous count through `previous` only on success.
    BOOL Release(LONG count, LONG* previous);
};

// Owning pointer of one kernel object; the typed CMtKernelAutoPtrT gives
// each kernel class its own instance. Not copyable. Used by one thread.
class CMtKernelAutoPtr {
public:
    explicit CMtKernelAutoPtr(CMtKernel* object = NULL);
    virtual ~CMtKernelAutoPtr() = 0;

    CMtKernelAutoPtr(const CMtKernelAutoPtr&) = delete;
    CMtKernelAutoPtr& operator=(const CMtKernelAutoPtr&) = delete;

    // Forwarded to the owned object, which must exist.
    HANDLE GetHandle() const;
    DWORD Status() const;
    BOOL IsNull() const;
    CMtKernel* operator->() const;
    CMtKernel& operator*() const;

protected:
    // Deletes the owned object unless it is `object`, then owns `object`.
    void Reset(CMtKernel* object);

    CMtKernel* m_pObject;
};

template <class T>
class CMtKernelAutoPtrT : public CMtKernelAutoPtr {
public:
    explicit CMtKernelAutoPtrT(T* object = NULL) : CMtKernelAutoPtr(object) {}
    ~CMtKernelAutoPtrT() override {}

    // Takes ownership of `object`, deleting the one held before.
    CMtKernelAutoPtrT& operator=(T* object) {
        Reset(object);
        return *this;
    }
    T* operator->() const { return static_cast<T*>(m_pObject); }
    T& operator*() const { return *static_cast<T*>(m_pObject); }
};
