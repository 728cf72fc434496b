// The multimedia stream, its primary video and audio streams and their
// samples. Streams and samples share the stream's core (the open file and
// a lock), so any of them may be released in any order.
#pragma once

#include "DirectDraw.h"
#include "MovieDecoder.h"
#include "dshow_internal.h"

#include <memory>
#include <mutex>

namespace qndshow {

// Each media stream and the multimedia stream hold this core through a shared_ptr, so the decoder,
// lock and state last until the last holder is destroyed, whichever one that is.
struct StreamCore {
    std::mutex lock;
    // Owned only by the core, so the open movie is closed when the last shared_ptr to the core
    // goes.
    std::unique_ptr<MovieDecoder> movie;
    // Starts stopped; the tests move it to running with SetState(STREAMSTATE_RUN) before the first
    // Update.
    STREAM_STATE state = STREAMSTATE_STOP;
    // Being cleared rather than reference-counted, this pointer does not keep the multimedia
    // stream alive; anything reading it must expect null once the owner is gone.
    IMultiMediaStream* owner = nullptr; // cleared when the owner goes
};

class CVideoMediaStream;
class CAudioMediaStream;

class CMultiMediaStream final : public IAMMultiMediaStream, public RefCount {
public:
    CMultiMediaStream();
    ~CMultiMediaStream() override;
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    // AddRef and Release forward to RefCount, whose count starts at one and which deletes the
    // object when the count reaches zero.
    QN_DSHOW_REFCOUNT
    HRESULT GetMediaStream(REFMSPID purposeId, IMediaStream** stream) override;
    HRESULT GetState(STREAM_STATE* state) override;
    HRESULT SetState(STREAM_STATE state) override;
    HRESULT GetDuration(STREAM_TIME* duration) override;
    HRESULT Seek(STREAM_TIME seekTime) override;
    HRESULT Initialize(STREAM_TYPE type, DWORD flags, void* filterGraph) override;
    HRESULT AddMediaStream(IUnknown* streamObject, const MSPID* purposeId, DWORD flags, IMediaStream** newStream) override;
    HRESULT OpenFile(LPCWSTR fileName, DWORD flags) override;

private:
    // The same core is passed to each media stream this object creates, which is how they share
    // the movie and the lock.
    std::shared_ptr<StreamCore> m_core;
    bool m_initialized = false;
    // Raw pointers: they do not hold a reference through the smart-pointer machinery, so the
    // streams' lifetimes are governed by their own counts.
    CVideoMediaStream* m_video = nullptr;
    CAudioMediaStream* m_audio = nullptr;
};

class CVideoMediaStream final : public IDirectDrawMediaStream, public RefCount {
public:
    explicit CVideoMediaStream(std::shared_ptr<StreamCore> core) : m_core(std::move(core)) {}
    ~CVideoMediaStream() override;
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    QN_DSHOW_REFCOUNT
    HRESULT GetMultiMediaStream(IMultiMediaStream** mms) override;
    HRESULT GetInformation(MSPID* purposeId, STREAM_TYPE* type) override;
    HRESULT GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired, DWORD* flags) override;
    HRESULT SetDirectDraw(IDirectDraw* dd) override;
    HRESULT GetTimePerFrame(STREAM_TIME* frameTime) override;
    HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags, IDirectDrawStreamSample** sample) override;

    // Samples keep only a pointer to their stream and reach the shared core through this accessor.
    const std::shared_ptr<StreamCore>& Core() const { return m_core; }

private:
    std::shared_ptr<StreamCore> m_core;
    IDirectDraw* m_dd = nullptr;
};

// Binds one DirectDraw surface to the video stream; the tests expect Update to give
// MS_S_ENDOFSTREAM past the last frame and DDERR_SURFACEBUSY while the surface is locked.
class CVideoStreamSample final : public IDirectDrawStreamSample, public RefCount {
public:
    CVideoStreamSample(CVideoMediaStream* stream, CDirectDrawSurface* surface);
    ~CVideoStreamSample() override;
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    QN_DSHOW_REFCOUNT
    HRESULT GetMediaStream(IMediaStream** stream) override;
    HRESULT Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR apcData) override;
    HRESULT GetSurface(IDirectDrawSurface** surface, LPRECT clip) override;

private:
    CVideoMediaStream* m_stream;
    CDirectDrawSurface* m_surface;
};

class CAudioMediaStream final : public IAudioMediaStream, public RefCount {
public:
    explicit CAudioMediaStream(std::shared_ptr<StreamCore> core) : m_core(std::move(core)) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    QN_DSHOW_REFCOUNT
    HRESULT GetMultiMediaStream(IMultiMediaStream** mms) override;
    HRESULT GetInformation(MSPID* purposeId, STREAM_TYPE* type) override;
    HRESULT GetFormat(WAVEFORMATEX* format) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT CreateSample(IAudioData* data, DWORD flags, IAudioStreamSample** sample) override;

private:
    std::shared_ptr<StreamCore> m_core;
};

class CAudioData final : public IAudioData, public RefCount {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    QN_DSHOW_REFCOUNT
    HRESULT SetBuffer(DWORD size, BYTE* data, DWORD flags) override;
    HRESULT GetInfo(DWORD* length, BYTE** data, DWORD* actualData) override;
    HRESULT SetActual(DWORD actualData) override;
    HRESULT GetFormat(WAVEFORMATEX* format) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;

private:
    // The caller's buffer as given to SetBuffer; m_size is its capacity and m_actual the bytes
    // counted as filled.
    BYTE* m_data = nullptr;
    DWORD m_size = 0;
    DWORD m_actual = 0;
    // Default format in WAVEFORMATEX field order: PCM, 1 channel, 11025 samples/s, 22050 bytes/s
    // (11025 x block align 2), 16 bits, no extra bytes.
    WAVEFORMATEX m_format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
};

// Pairs an audio stream with an IAudioData buffer; the tests expect Update to give
// MS_S_ENDOFSTREAM.
class CAudioStreamSample final : public IAudioStreamSample, public RefCount {
public:
    CAudioStreamSample(CAudioMediaStream* stream, IAudioData* data);
    ~CAudioStreamSample() override;
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    QN_DSHOW_REFCOUNT
    HRESULT GetMediaStream(IMediaStream** stream) override;
    HRESULT Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR apcData) override;
    HRESULT GetAudioData(IAudioData** data) override;

private:
    CAudioMediaStream* m_stream;
    IAudioData* m_data;
};

} // namespace qndshow
