// CDll: one shared library loaded by path (dlopen through the Win32 layer).
//
// Virtual slots in this order: destructor, Free, Load, GetFunction, IsValid.
// Threads: load and free from one thread; GetFunction may be called from
// any thread while the library stays loaded.
#pragma once

#include "qnmfc.h"
#include "qnwin.h"

class AFX_EXT_CLASS CDll {
public:
    CDll();
    // Frees the library.
    virtual ~CDll();
    // Unloads the library when one is loaded; the handle becomes 0.
    virtual void Free();
    // Frees any library held, then loads `path`. True on success; on failure
    // the reason goes to standard error.
    virtual bool Load(char* path);
    // Address of an exported symbol, or null (also when nothing is loaded).
    virtual FARPROC GetFunction(const char* name);
    virtual BOOL IsValid();

    operator HINSTANCE() const { return m_hInstance; }

protected:
    HINSTANCE m_hInstance;

private:
    CDll(const CDll&) = delete;
    CDll& operator=(const CDll&) = delete;
};
