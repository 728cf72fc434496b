// qndshow: the multimedia-streaming interfaces the movie source drives
// (a multimedia stream with a primary video and a primary audio stream,
// off-screen surfaces in system memory, stream samples), COM-shaped, on
// libavformat, libavcodec and libswscale. Only what the movie source calls
// is declared; the numeric values of codes, flags and interface ids are
// this layer's own.
//
// Threads: an object may be used from any thread, one thread at a time
// (the movie source creates on the GUI thread and reads on its node
// thread). AddRef and Release are atomic.
//
// Frames are counted, never taken from durations: the count is the number
// of pictures the decoder really gives (from the index, from the pictures'
// own numbers in MPEG streams, or by decoding the video stream once; the
// module README says when), and GetDuration is that count times the time
// per frame.
#pragma once

#include "qnwin.h"
#include "qnmfcgui/wintypes.h"

#include <cstdint>

#define QN_DSHOW_API __attribute__((visibility("default")))

typedef LONG HRESULT;
typedef LONGLONG STREAM_TIME;
typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// Success codes.
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define MS_S_ENDOFSTREAM ((HRESULT)0x00040001)
// Failure codes.
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216)  // no such stream in the file
#define VFW_E_CANNOT_LOAD_SOURCE_FILTER ((HRESULT)0x80040241)  // not a media file
#define MS_E_NOSTREAM ((HRESULT)0x80040402)
#define MS_E_INCOMPATIBLE ((HRESULT)0x80040406)
#define MS_E_NOTINIT ((HRESULT)0x80040407)
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_INVALIDPIXELFORMAT ((HRESULT)0x88760091)
#define DDERR_NOTLOCKED ((HRESULT)0x887601AC)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AE)

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID MSPID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
typedef const GUID& REFMSPID;
QN_DSHOW_API bool operator==(const GUID& a, const GUID& b);

QN_DSHOW_API extern const IID IID_IUnknown;
QN_DSHOW_API extern const IID IID_IMultiMediaStream;
QN_DSHOW_API extern const IID IID_IAMMultiMediaStream;
QN_DSHOW_API extern const IID IID_IMediaStream;
QN_DSHOW_API extern const IID IID_IDirectDrawMediaStream;
QN_DSHOW_API extern const IID IID_IStreamSample;
QN_DSHOW_API extern const IID IID_IDirectDrawStreamSample;
QN_DSHOW_API extern const IID IID_IAudioMediaStream;
QN_DSHOW_API extern const IID IID_IAudioStreamSample;
QN_DSHOW_API extern const IID IID_IMemoryData;
QN_DSHOW_API extern const IID IID_IAudioData;
QN_DSHOW_API extern const IID IID_IDirectDraw;
QN_DSHOW_API extern const IID IID_IDirectDrawSurface;
QN_DSHOW_API extern const CLSID CLSID_AMMultiMediaStream;
QN_DSHOW_API extern const CLSID CLSID_AMAudioData;
QN_DSHOW_API extern const MSPID MSPID_PrimaryVideo;
QN_DSHOW_API extern const MSPID MSPID_PrimaryAudio;

#define CLSCTX_INPROC_SERVER 0x1

// Initialisation is counted per process (not per thread): every successful
// CoInitialize wants one CoUninitialize. Nothing here needs it; it is kept
// so the movie source's calls mean what they say.
QN_DSHOW_API HRESULT CoInitialize(LPVOID reserved);
QN_DSHOW_API void CoUninitialize();
// Makes CLSID_AMMultiMediaStream (IAMMultiMediaStream) and CLSID_AMAudioData
// (IAudioData); another class gives CLASS_E_CLASSNOTAVAILABLE.
QN_DSHOW_API HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD context, REFIID iid, LPVOID* ppv);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// --- off-screen surfaces -------------------------------------------------

#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_LPSURFACE 0x00000800u

#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u

#define DDPF_RGB 0x00000040u

#define DDSCL_NORMAL 0x00000008u

#define DDLOCK_WAIT 0x00000001u

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    LPVOID lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

struct IDirectDrawPalette;

// Surfaces are 32-bit RGB, red mask 0x00FF0000, green 0x0000FF00, blue
// 0x000000FF (bytes blue, green, red, 0), top row first. Rows are lPitch
// bytes apart: the width x 4 rounded up to 64, so a reader that takes
// width x 4 as the row size is caught by the picture coming out sheared.
struct IDirectDrawSurface : IUnknown {
    // Whole surface only (rect NULL); the description gets size, pitch,
    // format and lpSurface. A second Lock before Unlock: DDERR_SURFACEBUSY.
    virtual HRESULT Lock(LPRECT rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(LPVOID surfaceData) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) = 0;

protected:
    ~IDirectDrawSurface() = default;
};

struct IDirectDraw : IUnknown {
    // Any window (or none) and any level are accepted; nothing is shown.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // An off-screen plain surface in system memory: the description needs
    // caps, width, height and the 32-bit RGB format above; another format
    // gives DDERR_INVALIDPIXELFORMAT.
    virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) = 0;

protected:
    ~IDirectDraw() = default;
};

// guid NULL: the primary display driver, the only one there is.
QN_DSHOW_API HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** dd, IUnknown* outer);

// --- multimedia streams --------------------------------------------------

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

#define AMMSF_NOCLOCK 0x00000004u

struct IMultiMediaStream;
struct IStreamSample;

struct IMediaStream : IUnknown {
    virtual HRESULT GetMultiMediaStream(IMultiMediaStream** mms) = 0;
    virtual HRESULT GetInformation(MSPID* purposeId, STREAM_TYPE* type) = 0;

protected:
    ~IMediaStream() = default;
};

struct IStreamSample : IUnknown {
    virtual HRESULT GetMediaStream(IMediaStream** stream) = 0;
    // Synchronous only: flags 0, no event, no callback (others E_NOTIMPL).
    virtual HRESULT Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR apcData) = 0;

protected:
    ~IStreamSample() = default;
};

// Update renders the next frame into the sample's surface (converted with
// the accurate, full-chroma, bit-exact scaler). Past the last frame it
// returns MS_S_ENDOFSTREAM and leaves the surface as it was.
struct IDirectDrawStreamSample : IStreamSample {
    virtual HRESULT GetSurface(IDirectDrawSurface** surface, LPRECT clip) = 0;

protected:
    ~IDirectDrawStreamSample() = default;
};

struct IDirectDrawMediaStream : IMediaStream {
    // The stream's native size, 32-bit RGB as the surfaces; the palette and
    // flags out-parameters may be NULL (no palette is ever given).
    virtual HRESULT GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired, DWORD* flags) = 0;
    virtual HRESULT SetDirectDraw(IDirectDraw* dd) = 0;
    virtual HRESULT GetTimePerFrame(STREAM_TIME* frameTime) = 0;
    // surface must be one of this layer's; rect NULL (the whole surface).
    // A surface of another size than the video gets the frame scaled.
    virtual HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags, IDirectDrawStreamSample** sample) = 0;

protected:
    ~IDirectDrawMediaStream() = default;
};

// Also declared by the capture layer; whichever header comes first does it.
#ifndef QN_WAVEFORMATEX_DEFINED
#define QN_WAVEFORMATEX_DEFINED
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#define WAVE_FORMAT_PCM 1
#endif

struct IMemoryData : IUnknown {
    virtual HRESULT SetBuffer(DWORD size, BYTE* data, DWORD flags) = 0;
    virtual HRESULT GetInfo(DWORD* length, BYTE** data, DWORD* actualData) = 0;
    virtual HRESULT SetActual(DWORD actualData) = 0;

protected:
    ~IMemoryData() = default;
};

struct IAudioData : IMemoryData {
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    // PCM only.
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;

protected:
    ~IAudioData() = default;
};

// No audio is decoded: Update of an audio sample is MS_S_ENDOFSTREAM with
// no bytes written.
struct IAudioStreamSample : IStreamSample {
    virtual HRESULT GetAudioData(IAudioData** data) = 0;

protected:
    ~IAudioStreamSample() = default;
};

struct IAudioMediaStream : IMediaStream {
    // The PCM format the audio decodes to: the stream's rate and channels
    // (more than 2 channels are given as 2), 16-bit samples.
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT CreateSample(IAudioData* data, DWORD flags, IAudioStreamSample** sample) = 0;

protected:
    ~IAudioMediaStream() = default;
};

struct IMultiMediaStream : IUnknown {
    virtual HRESULT GetMediaStream(REFMSPID purposeId, IMediaStream** stream) = 0;
    virtual HRESULT GetState(STREAM_STATE* state) = 0;
    virtual HRESULT SetState(STREAM_STATE state) = 0;
    virtual HRESULT GetDuration(STREAM_TIME* duration) = 0;
    // The next Update of a video sample gives frame round(time / time per
    // frame), exactly the pixels a sequential read gives; a time past the
    // end makes the next Update MS_S_ENDOFSTREAM.
    virtual HRESULT Seek(STREAM_TIME seekTime) = 0;

protected:
    ~IMultiMediaStream() = default;
};

struct IAMMultiMediaStream : IMultiMediaStream {
    // Read streams only, no filter graph.
    virtual HRESULT Initialize(STREAM_TYPE type, DWORD flags, void* filterGraph) = 0;
    // streamObject NULL: adds MSPID_PrimaryVideo or MSPID_PrimaryAudio.
    virtual HRESULT AddMediaStream(IUnknown* streamObject, const MSPID* purposeId, DWORD flags, IMediaStream** newStream) = 0;
    // Fails (VFW_E_CANNOT_LOAD_SOURCE_FILTER) for anything libavformat
    // cannot open or that holds no stream at all. A file without the added
    // kind of stream still opens; its stream then reports no format.
    virtual HRESULT OpenFile(LPCWSTR fileName, DWORD flags) = 0;

protected:
    ~IAMMultiMediaStream() = default;
};

// Test hooks: decoder repositionings since the process started (a
// sequential read never repositions), and the number of live objects of
// the layer (0 once everything has been released).
QN_DSHOW_API long QnDShowSeekCount();
QN_DSHOW_API long QnDShowLiveObjects();
// Test hook: passes over a whole video stream made to count it since the
// process started (files counted otherwise make none).
QN_DSHOW_API long QnDShowCountingPasses();
// Test hook: the next call of the named operation ("CreateSurface" or
// "Update") fails with E_FAIL; NULL cancels.
QN_DSHOW_API void QnDShowFailNext(const char* call);
