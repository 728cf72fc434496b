/*
 * Provides run-time class records linked through their base pointers and the root CObject
 * behaviour. It also provides debug output that sends dumps, traces and failed assertions to
 * stderr.
 */
#include "qnmfc/object.h"

#include <cstdio>
#include <cstdlib>

// Schema 0xFFFF marks CObject as not serializable, and its null base ends the chain that
// IsDerivedFrom walks.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                             nullptr};

CObject* CRuntimeClass::CreateObject() const
{
    // A class without a factory function cannot be created, so null is returned after a trace.
    if (!m_pfnCreateObject) {
        TRACE("CRuntimeClass::CreateObject: %s is not creatable\n", m_lpszClassName);
        return nullptr;
    }
    return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The walk starts at the class itself, so every class counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext& dc) const
{
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void*>(this) << "\n";
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

CDumpContext afxDump;

CDumpContext& CDumpContext::operator<<(LPCSTR text)
{
    // A null string prints as "(null)" instead of reaching fputs.
    std::fputs(text ? text : "(null)", stderr);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const void* p)
{
    std::fprintf(stderr, "%p", p);
    return *this;
}

CDumpContext& CDumpContext::operator<<(int n)
{
    std::fprintf(stderr, "%d", n);
    return *this;
}

CDumpContext& CDumpContext::operator<<(UINT n)
{
    std::fprintf(stderr, "%u", n);
    return *this;
}

CDumpContext& CDumpContext::operator<<(double d)
{
    std::fprintf(stderr, "%g", d);
    return *this;
}

void CDumpContext::Flush() { std::fflush(stderr); }

void AfxAssertFailedLine(const char* file, int line, const char* expression)
{
    std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", expression, file, line);
    // A failed assertion prints the expression and location, then ends the process at once.
    std::abort();
}

void AfxTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
