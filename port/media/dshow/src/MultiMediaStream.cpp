/*
 * Implements the read-only multimedia stream COM objects on top of MovieDecoder. CMultiMediaStream
 * creates a shared StreamCore that holds a mutex, the opened decoder, the stream state and a raw
 * back pointer to the owner, and hands that core to each media stream it makes. Calls must come in
 * order: Initialize, then AddMediaStream for primary video or audio, then OpenFile. Video samples
 * render the decoder's next frame into their surface on Update, and Seek moves that next frame.
 * Audio samples only ever report end of stream with no data.
 */
#include "MultiMediaStream.h"

#include <cstring>
#include <new>

namespace qndshow {

// Stores the given interface pointer and adds a reference; callers cast first so the pointer for
// the requested interface is the one handed out.
template <class T>
static HRESULT Hand(T* object, void** ppv)
{
    *ppv = object;
    object->AddRef();
    return S_OK;
}

// --- multimedia stream ---------------------------------------------------

CMultiMediaStream::CMultiMediaStream() : m_core(std::make_shared<StreamCore>())
{
    // Raw and not AddRef'd, so the destructor must clear it before the core can outlive this
    // object through the media streams.
    m_core->owner = this;
}

CMultiMediaStream::~CMultiMediaStream()
{
    {
        // Cleared under the lock so a media stream kept alive by a caller gets E_UNEXPECTED from
        // GetMultiMediaStream instead of a dangling owner.
        std::lock_guard<std::mutex> hold(m_core->lock);
        m_core->owner = nullptr;
    }
    if (m_video)
        m_video->Release();
    if (m_audio)
        m_audio->Release();
}

HRESULT CMultiMediaStream::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // All three IIDs hand out the same IAMMultiMediaStream pointer.
    if (iid == IID_IUnknown || iid == IID_IMultiMediaStream || iid == IID_IAMMultiMediaStream)
        return Hand(static_cast<IAMMultiMediaStream*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CMultiMediaStream::Initialize(STREAM_TYPE type, DWORD, void* filterGraph)
{
    // Only read streams without an outside filter graph are supported, and a second Initialize
    // fails.
    if (type != STREAMTYPE_READ || filterGraph)
        return E_NOTIMPL;
    if (m_initialized)
        return E_UNEXPECTED;
    m_initialized = true;
    return S_OK;
}

HRESULT CMultiMediaStream::AddMediaStream(IUnknown* streamObject, const MSPID* purposeId, DWORD, IMediaStream** newStream)
{
    if (newStream)
        *newStream = nullptr;
    if (!m_initialized)
        return MS_E_NOTINIT;
    // Only streams created here are supported, so a caller-supplied stream object is refused.
    if (streamObject || !purposeId)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_core->lock);
    // No stream can be added once a file is open, because OpenFile decides whether to count frames
    // from whether a video stream exists.
    if (m_core->movie)
        return E_UNEXPECTED;
    IMediaStream* made = nullptr;
    if (*purposeId == MSPID_PrimaryVideo) {
        if (m_video)
            return E_INVALIDARG;
        // m_video keeps this creation reference until the destructor; the caller gets its own
        // through the AddRef below.
        m_video = new (std::nothrow) CVideoMediaStream(m_core);
        made = m_video;
    } else if (*purposeId == MSPID_PrimaryAudio) {
        if (m_audio)
            return E_INVALIDARG;
        m_audio = new (std::nothrow) CAudioMediaStream(m_core);
        made = m_audio;
    } else {
        return MS_E_NOSTREAM;
    }
    if (!made)
        return E_OUTOFMEMORY;
    if (newStream) {
        made->AddRef();
        *newStream = made;
    }
    return S_OK;
}

HRESULT CMultiMediaStream::OpenFile(LPCWSTR fileName, DWORD)
{
    if (!m_initialized)
        return MS_E_NOTINIT;
    if (!fileName)
        return E_POINTER;
    std::string path = NarrowPath(fileName);
    // Counting runs only when primary video was added first; an audio-only stream skips the pass,
    // leaving the video unusable. Opening happens outside the lock because counting may decode the
    // whole stream.
    std::unique_ptr<MovieDecoder> movie = MovieDecoder::Open(path, m_video != nullptr);
    if (!movie)
        return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    std::lock_guard<std::mutex> hold(m_core->lock);
    // Checked again under the lock: a second OpenFile fails and the newly opened decoder is
    // destroyed.
    if (m_core->movie)
        return E_UNEXPECTED;
    m_core->movie = std::move(movie);
    return S_OK;
}

HRESULT CMultiMediaStream::GetMediaStream(REFMSPID purposeId, IMediaStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (purposeId == MSPID_PrimaryVideo && m_video)
        return Hand(static_cast<IMediaStream*>(m_video), reinterpret_cast<void**>(stream));
    if (purposeId == MSPID_PrimaryAudio && m_audio)
        return Hand(static_cast<IMediaStream*>(m_audio), reinterpret_cast<void**>(stream));
    return MS_E_NOSTREAM;
}

HRESULT CMultiMediaStream::GetState(STREAM_STATE* state)
{
    if (!state)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(m_core->lock);
    *state = m_core->state;
    return S_OK;
}

HRESULT CMultiMediaStream::SetState(STREAM_STATE state)
{
    std::lock_guard<std::mutex> hold(m_core->lock);
    // Only stores the state for GetState; it neither starts nor stops decoding.
    if (!m_core->movie)
        return MS_E_NOTINIT;
    m_core->state = state;
    return S_OK;
}

HRESULT CMultiMediaStream::GetDuration(STREAM_TIME* duration)
{
    if (!duration)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(m_core->lock);
    if (!m_core->movie)
        return MS_E_NOTINIT;
    *duration = m_core->movie->Duration();
    return S_OK;
}

HRESULT CMultiMediaStream::Seek(STREAM_TIME seekTime)
{
    std::lock_guard<std::mutex> hold(m_core->lock);
    MovieDecoder* movie = m_core->movie.get();
    if (!movie)
        return MS_E_NOTINIT;
    // Counts every Seek on an open file, including files without video.
    g_seekCount.fetch_add(1, std::memory_order_relaxed);
    if (!movie->HasVideo())
        return S_OK;
    STREAM_TIME tpf = movie->TimePerFrame();
    // Rounds to the nearest frame: at 25 fps tpf is 400,000, so seekTime 1,000,000 gives
    // (1,000,000 + 200,000) / 400,000 = 3. A non-positive time or an unknown rate gives frame 0.
    STREAM_TIME frame = seekTime <= 0 || tpf <= 0 ? 0 : (seekTime + tpf / 2) / tpf;
    // Clamped to FrameCount, one past the last frame, so seeking beyond the end makes the next
    // RenderNext return MS_S_ENDOFSTREAM.
    if (frame > movie->FrameCount())
        frame = movie->FrameCount();
    movie->SetNext(static_cast<int>(frame));
    return S_OK;
}

// --- primary video -------------------------------------------------------

CVideoMediaStream::~CVideoMediaStream()
{
    if (m_dd)
        m_dd->Release();
}

HRESULT CVideoMediaStream::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMediaStream || iid == IID_IDirectDrawMediaStream)
        return Hand(static_cast<IDirectDrawMediaStream*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Writes *mms before checking, so a caller of a closed stream gets null together with
// E_UNEXPECTED.
static HRESULT OwnerOf(StreamCore& core, IMultiMediaStream** mms)
{
    if (!mms)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(core.lock);
    *mms = core.owner;
    if (!core.owner)
        return E_UNEXPECTED;
    core.owner->AddRef();
    return S_OK;
}

HRESULT CVideoMediaStream::GetMultiMediaStream(IMultiMediaStream** mms)
{
    return OwnerOf(*m_core, mms);
}

HRESULT CVideoMediaStream::GetInformation(MSPID* purposeId, STREAM_TYPE* type)
{
    if (purposeId)
        *purposeId = MSPID_PrimaryVideo;
    if (type)
        *type = STREAMTYPE_READ;
    return S_OK;
}

HRESULT CVideoMediaStream::GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired, DWORD* flags)
{
    if (palette)
        *palette = nullptr;
    if (flags)
        *flags = 0;
    std::lock_guard<std::mutex> hold(m_core->lock);
    MovieDecoder* movie = m_core->movie.get();
    if (!movie)
        return MS_E_NOTINIT;
    if (!movie->HasVideo())
        return VFW_E_NOT_FOUND;
    // Current and desired formats are identical: 32-bit RGB at the video's own size is the only
    // format offered.
    if (current)
        DescribeRgb32(current, movie->Width(), movie->Height());
    if (desired)
        DescribeRgb32(desired, movie->Width(), movie->Height());
    return S_OK;
}

HRESULT CVideoMediaStream::SetDirectDraw(IDirectDraw* dd)
{
    // AddRef before Release so passing in the object already held cannot drop its count to zero.
    if (dd)
        dd->AddRef();
    if (m_dd)
        m_dd->Release();
    m_dd = dd;
    return S_OK;
}

HRESULT CVideoMediaStream::GetTimePerFrame(STREAM_TIME* frameTime)
{
    if (!frameTime)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(m_core->lock);
    MovieDecoder* movie = m_core->movie.get();
    if (!movie)
        return MS_E_NOTINIT;
    // A stream without a frame rate reports it as not found rather than returning 0.
    if (!movie->HasVideo() || movie->TimePerFrame() <= 0)
        return VFW_E_NOT_FOUND;
    *frameTime = movie->TimePerFrame();
    return S_OK;
}

HRESULT CVideoMediaStream::CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD, IDirectDrawStreamSample** sample)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    CDirectDrawSurface* own = surface ? CDirectDrawSurface::From(surface) : nullptr;
    // Only surfaces that CDirectDrawSurface::From maps to its own type are accepted, and no
    // sub-rectangle, so a sample always covers the whole surface.
    if (!own || rect)
        return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> hold(m_core->lock);
        // Video must be open when the sample is made; the lock is released before allocating.
        if (!m_core->movie || !m_core->movie->HasVideo())
            return MS_E_NOTINIT;
    }
    auto* made = new (std::nothrow) CVideoStreamSample(this, own);
    if (!made)
        return E_OUTOFMEMORY;
    *sample = made;
    return S_OK;
}

CVideoStreamSample::CVideoStreamSample(CVideoMediaStream* stream, CDirectDrawSurface* surface)
    : m_stream(stream), m_surface(surface)
{
    // The sample keeps both its stream and its surface alive until it is destroyed.
    m_stream->AddRef();
    m_surface->AddRef();
}

CVideoStreamSample::~CVideoStreamSample()
{
    m_surface->Release();
    m_stream->Release();
}

HRESULT CVideoStreamSample::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IStreamSample || iid == IID_IDirectDrawStreamSample)
        return Hand(static_cast<IDirectDrawStreamSample*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CVideoStreamSample::GetMediaStream(IMediaStream** stream)
{
    if (!stream)
        return E_POINTER;
    return Hand(static_cast<IMediaStream*>(m_stream), reinterpret_cast<void**>(stream));
}

HRESULT CVideoStreamSample::GetSurface(IDirectDrawSurface** surface, LPRECT clip)
{
    if (!surface)
        return E_POINTER;
    if (clip)
        *clip = RECT{0, 0, m_surface->Width(), m_surface->Height()};
    return Hand(static_cast<IDirectDrawSurface*>(m_surface), reinterpret_cast<void**>(surface));
}

HRESULT CVideoStreamSample::Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR)
{
    // Only synchronous updates are supported.
    if (flags || event || apc)
        return E_NOTIMPL;
    StreamCore& core = *m_stream->Core();
    std::lock_guard<std::mutex> hold(core.lock);
    if (!core.movie)
        return MS_E_NOTINIT;
    // The decoder writes straight into the surface memory, so a locked surface is refused.
    if (m_surface->IsLocked())
        return DDERR_SURFACEBUSY;
    if (FailsNow("Update"))
        return E_FAIL;
    // Renders under the core lock, scaling to the surface size and advancing the decoder's next
    // frame, so successive Updates play the movie in order.
    return core.movie->RenderNext(m_surface->Bits(), m_surface->Pitch(), m_surface->Width(), m_surface->Height());
}

// --- primary audio -------------------------------------------------------

HRESULT CAudioMediaStream::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMediaStream || iid == IID_IAudioMediaStream)
        return Hand(static_cast<IAudioMediaStream*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CAudioMediaStream::GetMultiMediaStream(IMultiMediaStream** mms)
{
    return OwnerOf(*m_core, mms);
}

HRESULT CAudioMediaStream::GetInformation(MSPID* purposeId, STREAM_TYPE* type)
{
    if (purposeId)
        *purposeId = MSPID_PrimaryAudio;
    if (type)
        *type = STREAMTYPE_READ;
    return S_OK;
}

HRESULT CAudioMediaStream::GetFormat(WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(m_core->lock);
    MovieDecoder* movie = m_core->movie.get();
    if (!movie)
        return MS_E_NOTINIT;
    if (!movie->HasAudio())
        return VFW_E_NOT_FOUND;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<WORD>(movie->AudioChannels());
    format->nSamplesPerSec = static_cast<DWORD>(movie->AudioRate());
    format->wBitsPerSample = 16;
    // 16-bit samples: stereo at 44,100 Hz gives a block of 4 bytes and 176,400 bytes per second.
    format->nBlockAlign = static_cast<WORD>(format->nChannels * 2);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    format->cbSize = 0;
    return S_OK;
}

HRESULT CAudioMediaStream::SetFormat(const WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    // Any PCM format is accepted but not stored; GetFormat still reports the movie's own format.
    return format->wFormatTag == WAVE_FORMAT_PCM ? S_OK : MS_E_INCOMPATIBLE;
}

HRESULT CAudioMediaStream::CreateSample(IAudioData* data, DWORD, IAudioStreamSample** sample)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    if (!data)
        return E_INVALIDARG;
    auto* made = new (std::nothrow) CAudioStreamSample(this, data);
    if (!made)
        return E_OUTOFMEMORY;
    *sample = made;
    return S_OK;
}

HRESULT CAudioData::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMemoryData || iid == IID_IAudioData)
        return Hand(static_cast<IAudioData*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CAudioData::SetBuffer(DWORD size, BYTE* data, DWORD)
{
    // An empty or null buffer is refused, and a new buffer starts with no valid data.
    if (size == 0 || !data)
        return E_INVALIDARG;
    m_data = data;
    m_size = size;
    m_actual = 0;
    return S_OK;
}

HRESULT CAudioData::GetInfo(DWORD* length, BYTE** data, DWORD* actualData)
{
    if (length)
        *length = m_size;
    if (data)
        *data = m_data;
    if (actualData)
        *actualData = m_actual;
    return S_OK;
}

HRESULT CAudioData::SetActual(DWORD actualData)
{
    // The valid length can never exceed the buffer's size.
    if (actualData > m_size)
        return E_INVALIDARG;
    m_actual = actualData;
    return S_OK;
}

HRESULT CAudioData::GetFormat(WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    *format = m_format;
    return S_OK;
}

HRESULT CAudioData::SetFormat(const WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    if (format->wFormatTag != WAVE_FORMAT_PCM)
        return E_INVALIDARG;
    m_format = *format;
    return S_OK;
}

CAudioStreamSample::CAudioStreamSample(CAudioMediaStream* stream, IAudioData* data) : m_stream(stream), m_data(data)
{
    m_stream->AddRef();
    m_data->AddRef();
}

CAudioStreamSample::~CAudioStreamSample()
{
    m_data->Release();
    m_stream->Release();
}

HRESULT CAudioStreamSample::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IStreamSample || iid == IID_IAudioStreamSample)
        return Hand(static_cast<IAudioStreamSample*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CAudioStreamSample::GetMediaStream(IMediaStream** stream)
{
    if (!stream)
        return E_POINTER;
    return Hand(static_cast<IMediaStream*>(m_stream), reinterpret_cast<void**>(stream));
}

HRESULT CAudioStreamSample::Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR)
{
    if (flags || event || apc)
        return E_NOTIMPL;
    // Audio is never decoded: each update empties the buffer and reports end of stream.
    m_data->SetActual(0);
    return MS_S_ENDOFSTREAM;
}

HRESULT CAudioStreamSample::GetAudioData(IAudioData** data)
{
    if (!data)
        return E_POINTER;
    return Hand(m_data, reinterpret_cast<void**>(data));
}

} // namespace qndshow
