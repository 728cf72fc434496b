// SIpFunction: the record an SIp library fills for each function it offers
// (GetSIpFunctionsInfo), and the C entry points of such a library.
//
// Layout (x86_64): DLL name at 0 (255 bytes, NUL-terminated, empty for none),
// function name at 255 (100 bytes), one unused byte at 355, four zero bytes
// at 356, run function at 360, init function at 368: 376 bytes, 8-aligned.
// The original 32-bit form was 364 bytes with 4-byte pointers at 356 and
// 360; 64-bit pointers do not fit there, so the pointers move by four bytes
// behind explicit zero bytes. No file or process boundary holds the record
// and both sides build from this header.
//
// Everything here is inline: SIp libraries use it without linking QnCore.
#pragma once

#include <cstddef>
#include <cstring>

class CDibImage;
class CStdioEdit;
class CString;

// Processes image in place; may write lines to console (which may be null).
typedef int (*SIpRunFunction)(CDibImage* image, CStdioEdit* console);
// Prepares its run function (for instance shows its dialog).
typedef int (*SIpInitFunction)(void);

// The exports of an SIp library, looked up by these names:
//   int GetSIpFunctionsInfo(SIpFunction* buffer);   null buffer: the count, or -1
//   void GetCopyRightInfo(CString* text);            optional
struct SIpFunction;
typedef int (*SIpGetFunctionsInfoFn)(SIpFunction* buffer);
typedef void (*SIpGetCopyRightInfoFn)(CString* text);

// For SIp libraries: marks an entry point as exported with C linkage.
#define QN_SIP_EXPORT extern "C" __attribute__((visibility("default")))

struct SIpFunction {
    enum { kDllNameSize = 255, kFunctionNameSize = 100 };

    char m_szDllName[kDllNameSize];
    char m_szFunctionName[kFunctionNameSize];
    char m_cUnused;
    unsigned char m_abZero[4];
    SIpRunFunction m_pRun;
    SIpInitFunction m_pInit;

    SIpFunction() { std::memset(static_cast<void*>(this), 0, sizeof(SIpFunction)); }
    SIpFunction(const SIpFunction& other) { std::memcpy(static_cast<void*>(this), &other, sizeof(SIpFunction)); }
    SIpFunction& operator=(const SIpFunction& other)
    {
        if (this != &other)
            std::memcpy(static_cast<void*>(this), &other, sizeof(SIpFunction));
        return *this;
    }

    // Function name = name, no DLL name. A name longer than its field is cut
    // to 99 bytes; the field always ends with a NUL.
    void Set(const char* name, SIpRunFunction run, SIpInitFunction init)
    {
        Copy(m_szFunctionName, kFunctionNameSize, name);
        m_szDllName[0] = 0;
        m_pRun = run;
        m_pInit = init;
    }
    // Both names (the DLL name cut to 254 bytes) and both functions.
    void Set(const char* name, const char* dllName, SIpRunFunction run, SIpInitFunction init)
    {
        Copy(m_szFunctionName, kFunctionNameSize, name);
        Copy(m_szDllName, kDllNameSize, dllName);
        m_pRun = run;
        m_pInit = init;
    }
    bool IsDll() const { return m_szDllName[0] != 0; }

    // Ends both name fields at their last byte, whatever a library wrote.
    void Terminate()
    {
        m_szDllName[kDllNameSize - 1] = 0;
        m_szFunctionName[kFunctionNameSize - 1] = 0;
    }

private:
    static void Copy(char* field, std::size_t size, const char* text)
    {
        std::size_t n = 0;
        if (text != nullptr)
            while (n + 1 < size && text[n] != 0)
                ++n;
        if (n > 0)
            std::memcpy(field, text, n);
        std::memset(field + n, 0, size - n);
    }
};

static_assert(sizeof(void*) == 8, "the SIp record layout is fixed for 64-bit pointers");
static_assert(offsetof(SIpFunction, m_szDllName) == 0);
static_assert(offsetof(SIpFunction, m_szFunctionName) == 255);
static_assert(offsetof(SIpFunction, m_cUnused) == 355);
static_assert(offsetof(SIpFunction, m_abZero) == 356);
static_assert(offsetof(SIpFunction, m_pRun) == 360);
static_assert(offsetof(SIpFunction, m_pInit) == 368);
static_assert(sizeof(SIpFunction) == 376 && alignof(SIpFunction) == 8);
