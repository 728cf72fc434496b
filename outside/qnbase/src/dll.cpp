/*
 * Owns at most one loaded library handle. Load releases any previous handle first, GetFunction
 * looks up exports in the current one, and Free or the destructor releases it. Each leaves the
 * handle NULL, so any of them may run again.
 */
#include "qnbase/dll.h"

#include <cstdio>

CDll::CDll() : m_hInstance(NULL) {}

CDll::~CDll()
{
    // Not the virtual Free: a derived class is already gone at this point.
    if (m_hInstance)
        FreeLibrary(m_hInstance);
    m_hInstance = NULL;
}

void CDll::Free()
{
    if (m_hInstance)
        FreeLibrary(m_hInstance);
    m_hInstance = NULL;
}

bool CDll::Load(char* path)
{
    // Qualified so that an override of Free is not called here; any failure below therefore leaves
    // nothing loaded.
    CDll::Free();
    if (!path || !*path)
        return false;
    m_hInstance = LoadLibraryA(path);
    if (!m_hInstance) {
        const unsigned error = unsigned(GetLastError());
        if (error == ERROR_BAD_EXE_FORMAT)
            std::fprintf(stderr, "CDll::Load() -> cannot load %s: it is not a regular file\n", path);
        else
            std::fprintf(stderr, "CDll::Load() -> cannot load %s (error %u)\n", path, error);
        return false;
    }
    return true;
}

FARPROC CDll::GetFunction(const char* name)
{
    if (!m_hInstance || !name)
        return NULL;
    return GetProcAddress(m_hInstance, name);
}

BOOL CDll::IsValid()
{
    return m_hInstance != NULL;
}
