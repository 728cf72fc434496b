// Interface ids, class creation and process-wide initialisation.
#include "DirectDraw.h"
#include "MultiMediaStream.h"
#include "dshow_internal.h"

#include <cstring>
#include <mutex>
#include <new>

namespace qndshow {
// Raised and lowered by RefCount's constructor and destructor; the tests read it to check that
// every object has been released.
std::atomic<long> g_liveObjects{0};
std::atomic<long> g_seekCount{0};
std::atomic<long> g_countingPasses{0};

// Guards s_failNext, which names the one call the test hook will make fail next.
static std::mutex s_failLock;
static std::string s_failNext;

// Matches at most once per arming: on a match the name is cleared, so later calls pass until
// QnDShowFailNext names one again.
bool FailsNow(const char* call)
{
    std::lock_guard<std::mutex> hold(s_failLock);
    if (s_failNext.empty() || s_failNext != call)
        return false;
    s_failNext.clear();
    return true;
}

// Worked values: U+00E9 is below 0x100 and becomes the single byte 0xE9; U+4E2D is at least 0x800
// and becomes E4 B8 AD. A null path gives an empty string.
std::string NarrowPath(LPCWSTR path)
{
    std::string out;
    for (; path && *path; ++path) {
        auto c = static_cast<std::uint32_t>(*path);
        if (c < 0x100) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace qndshow

using namespace qndshow;

// Byte-for-byte comparison of the whole GUID, so two ids are equal only if every field is.
bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The layer's own ids: one family, told apart by the first field.
#define QN_DSHOW_ID(name, n) \
    const GUID name = {0x51d50000u + (n), 0x7a31, 0x4c2e, {0x9b, 0x10, 0x6e, 0x5d, 0x21, 0x0f, 0x83, 0x47}}

QN_DSHOW_ID(IID_IUnknown, 1);
QN_DSHOW_ID(IID_IMultiMediaStream, 2);
QN_DSHOW_ID(IID_IAMMultiMediaStream, 3);
QN_DSHOW_ID(IID_IMediaStream, 4);
QN_DSHOW_ID(IID_IDirectDrawMediaStream, 5);
QN_DSHOW_ID(IID_IStreamSample, 6);
QN_DSHOW_ID(IID_IDirectDrawStreamSample, 7);
QN_DSHOW_ID(IID_IAudioMediaStream, 8);
QN_DSHOW_ID(IID_IAudioStreamSample, 9);
QN_DSHOW_ID(IID_IMemoryData, 10);
QN_DSHOW_ID(IID_IAudioData, 11);
QN_DSHOW_ID(IID_IDirectDraw, 12);
QN_DSHOW_ID(IID_IDirectDrawSurface, 13);
QN_DSHOW_ID(CLSID_AMMultiMediaStream, 0x100);
QN_DSHOW_ID(CLSID_AMAudioData, 0x101);
QN_DSHOW_ID(MSPID_PrimaryVideo, 0x200);
QN_DSHOW_ID(MSPID_PrimaryAudio, 0x201);

static std::atomic<long> s_initCount{0};

// S_OK only for the call that takes the count from zero; every later call gives S_FALSE.
HRESULT CoInitialize(LPVOID)
{
    return s_initCount.fetch_add(1) == 0 ? S_OK : S_FALSE;
}

// The compare-exchange loop lowers the count only while it is positive, so extra calls leave it at
// zero; a failed exchange reloads n and the loop retries.
void CoUninitialize()
{
    long n = s_initCount.load();
    while (n > 0 && !s_initCount.compare_exchange_weak(n, n - 1)) {
    }
}

// ppv is nulled before anything can fail, so each error return leaves it null; aggregation through
// outer is refused.
HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD, REFIID iid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return E_INVALIDARG;
    IUnknown* made = nullptr;
    // The cast picks the interface base, whose IUnknown is the one to call; the objects also
    // derive from RefCount.
    if (clsid == CLSID_AMMultiMediaStream)
        made = static_cast<IAMMultiMediaStream*>(new (std::nothrow) CMultiMediaStream());
    else if (clsid == CLSID_AMAudioData)
        made = static_cast<IAudioData*>(new (std::nothrow) CAudioData());
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    // nothrow new gives null rather than throwing when memory runs out.
    if (!made)
        return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(iid, ppv);
    // RefCount starts every object at one reference; releasing that creation reference leaves the
    // caller holding only what QueryInterface handed out.
    made->Release();
    return hr;
}

long QnDShowSeekCount()
{
    return g_seekCount.load(std::memory_order_relaxed);
}

long QnDShowCountingPasses()
{
    return g_countingPasses.load(std::memory_order_relaxed);
}

long QnDShowLiveObjects()
{
    return g_liveObjects.load(std::memory_order_relaxed);
}

// A null name clears the hook, the same as naming a call that never happens.
void QnDShowFailNext(const char* call)
{
    std::lock_guard<std::mutex> hold(qndshow::s_failLock);
    qndshow::s_failNext = call ? call : "";
}
