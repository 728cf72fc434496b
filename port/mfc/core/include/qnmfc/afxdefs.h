// Diagnostics and small definitions every MFC-shaped header relies on.
//
// ASSERT, ASSERT_VALID and TRACE are active only in builds without NDEBUG;
// VERIFY always evaluates its expression and checks it only there.
#pragma once

#include "qnwin.h"

#include <cstdarg>

#ifndef AFXAPI
#define AFXAPI
#endif
#ifndef PASCAL
#define PASCAL
#endif
#ifndef AFX_EXT_CLASS
#define AFX_EXT_CLASS __attribute__((visibility("default")))
#endif
#ifndef AFX_CDECL
#define AFX_CDECL
#endif

// Opaque position in a CList; null means "no element".
struct __POSITION {};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

// Reports a failed assertion on standard error and aborts the process.
[[noreturn]] void AFXAPI AfxAssertFailedLine(const char* file, int line, const char* expression);
// printf-style diagnostic line on standard error; used by TRACE.
void AFX_CDECL AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifndef NDEBUG
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #f))
#define VERIFY(f) ASSERT(f)
#define ASSERT_VALID(pOb) ((pOb)->AssertValid())
#define TRACE(...) AfxTrace(__VA_ARGS__)
#define DEBUG_ONLY(f) (f)
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(pOb) ((void)0)
#define TRACE(...) ((void)0)
#define DEBUG_ONLY(f) ((void)0)
#endif
#define TRACE0(sz) TRACE("%s", sz)
#define TRACE1(sz, p1) TRACE(sz, p1)
#define TRACE2(sz, p1, p2) TRACE(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) TRACE(sz, p1, p2, p3)
