/*
 * Plays one movie file through the multimedia-streaming layer, with a separate stream object each
 * for audio and video. Open tries audio first, then video, and keeps the file if either one yields
 * a format: a video width or a PCM sample rate. Video frames are decoded into a 32-bit RGB
 * system-memory surface. ReadFrame copies that surface out as bottom-up 24-bit DIB rows, seeking
 * only when the requested frame is not the next one. Each interface is stored in a member as soon
 * as it is obtained, so Close can release whatever a failed or thrown Open left behind.
 */
#include "DirectShowVdo.h"

#include "qnmfcgui.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// The path as the layer takes it: one wide character per byte, whole (the
// layer turns it back into the same bytes, so any length and UTF-8 work).
std::wstring WidePath(const char* path)
{
    std::wstring wide;
    // Reading through unsigned char keeps bytes of 0x80 and above from sign-extending; 0xC3
    // becomes wide character 195, not a negative value.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p)
        wide += static_cast<wchar_t>(*p);
    return wide;
}

template <class T>
void ReleaseAndClear(T*& p)
{
    if (p) {
        p->Release();
        p = NULL;
    }
}

} // namespace

CDirectShowVdo::CDirectShowVdo()
    : m_pDD(NULL), m_pVideoMMStream(NULL), m_pAudioMMStream(NULL), m_pPrimaryVideoStream(NULL),
      m_pPrimaryAudioStream(NULL), m_pDDStream(NULL), m_pSample(NULL), m_pSurface(NULL), m_pAudioStream(NULL),
      m_pAudioSample(NULL), m_pAudioData(NULL), m_pAudioBuffer(NULL), m_nNextFrameIndex(0), m_info(),
      m_timePerFrame(0)
{
    // COM is initialised for the object's lifetime; the destructor calls Close first so every
    // interface is released while COM is still up.
    CoInitialize(NULL);
}

CDirectShowVdo::~CDirectShowVdo()
{
    Close();
    CoUninitialize();
}

void CDirectShowVdo::Fail(const char* text)
{
    ::MessageBox(NULL, text, "QnCAD", MB_OK);
    // The throw leaves all interfaces acquired so far in their members; the caller must call Close
    // to release them.
    throw SDirectShowVdoError();
}

bool CDirectShowVdo::Open(const char* path)
{
    // Opening again first drops everything from a previous file.
    Close();
    bool audio = OpenAudio(path);
    bool video = OpenVideo(path);
    // A stream that opened but yielded no video width and no PCM rate counts as nothing to play.
    if ((!audio && !video) || (m_info.m_nWidth == 0 && m_info.m_nAudioSamplesPerSecond == 0)) {
        Close();
        return false;
    }
    m_nNextFrameIndex = 0;
    return true;
}

void CDirectShowVdo::Close()
{
    ReleaseAndClear(m_pAudioSample);
    ReleaseAndClear(m_pAudioData);
    ReleaseAndClear(m_pAudioStream);
    ReleaseAndClear(m_pPrimaryAudioStream);
    delete[] m_pAudioBuffer;
    m_pAudioBuffer = NULL;
    ReleaseAndClear(m_pAudioMMStream);
    ReleaseAndClear(m_pSample);
    ReleaseAndClear(m_pSurface);
    ReleaseAndClear(m_pDD);
    ReleaseAndClear(m_pDDStream);
    ReleaseAndClear(m_pPrimaryVideoStream);
    ReleaseAndClear(m_pVideoMMStream);
    // Zeroing the record means that a half opened later reads 0 for every field it did not set.
    std::memset(&m_info, 0, sizeof m_info);
    m_timePerFrame = 0;
    m_nNextFrameIndex = 0;
}

void CDirectShowVdo::GetVideoInfo(SDirectShowVdoInfo* info) const
{
    *info = m_info;
}

bool CDirectShowVdo::OpenVideo(const char* path)
{
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, NULL, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                reinterpret_cast<void**>(&m_pVideoMMStream))))
        Fail("CDirectShowVdo: Could not create AMMultiMediaStream (video)");
    if (FAILED(m_pVideoMMStream->Initialize(STREAMTYPE_READ, 0, NULL)))
        Fail("CDirectShowVdo: Could not initialize AMMultiMediaStream (video)");
    if (FAILED(m_pVideoMMStream->AddMediaStream(NULL, &MSPID_PrimaryVideo, 0, NULL)))
        Fail("CDirectShowVdo: Could not add PrimaryVideo to AMMultiMediaStream");
    std::wstring wide = WidePath(path);
    if (FAILED(m_pVideoMMStream->OpenFile(wide.c_str(), AMMSF_NOCLOCK)))
        return false;
    if (FAILED(m_pVideoMMStream->GetMediaStream(MSPID_PrimaryVideo, &m_pPrimaryVideoStream)))
        Fail("CDirectShowVdo: Could not get PrimaryVideo");
    if (FAILED(m_pPrimaryVideoStream->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&m_pDDStream))))
        Fail("CDirectShowVdo: Could not get IDirectDrawMediaStream from PrimaryVideo");
    STREAM_TIME timePerFrame = 0;
    // With no usable frame time the video half reports success but leaves width 0, so the caller
    // sees a file with no video.
    if (FAILED(m_pDDStream->GetTimePerFrame(&timePerFrame)) || timePerFrame <= 0)
        return true;
    STREAM_TIME duration = 0;
    if (FAILED(m_pVideoMMStream->GetDuration(&duration)))
        Fail("CDirectShowVdo: Could not get Duration from IMultiMediaStream (video)");
    m_timePerFrame = timePerFrame;
    // The record keeps only the low 32 bits; seeking uses the full m_timePerFrame.
    m_info.m_nTimePerFrame = static_cast<int>(static_cast<std::uint32_t>(timePerFrame));
    // The frame count is rounded to the nearest frame; 10,000,000 units at 333,667 per frame gives
    // 10,166,833 / 333,667 = 30.
    m_info.m_nFrameCount = static_cast<int>((duration + timePerFrame / 2) / timePerFrame);
    // Stream times are in 100-nanosecond units.
    m_info.m_nTimeUnitsPerSecond = 10000000;

    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(m_pDDStream->GetFormat(&desc, NULL, NULL, NULL)))
        Fail("CDirectShowVdo: Could not get video width and height");
    // Both the width flag and the height flag must be set, or the size is unknown.
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
        Fail("CDirectShowVdo: Could not get video width and height 1");
    m_info.m_nWidth = static_cast<int>(desc.dwWidth);
    m_info.m_nHeight = static_cast<int>(desc.dwHeight);
    m_info.m_nBytesPerPixel = 3;

    if (FAILED(DirectDrawCreate(NULL, &m_pDD, NULL)))
        Fail("CDirectShowVdo: Could not create a DirectDraw instance");
    if (FAILED(m_pDD->SetCooperativeLevel(NULL, DDSCL_NORMAL)))
        Fail("CDirectShowVdo: Could not set the DirectDraw Cooperative level");
    DDSURFACEDESC want;
    std::memset(&want, 0, sizeof want);
    want.dwSize = sizeof want;
    want.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    want.dwWidth = desc.dwWidth;
    want.dwHeight = desc.dwHeight;
    want.ddpfPixelFormat.dwSize = sizeof want.ddpfPixelFormat;
    want.ddpfPixelFormat.dwFlags = DDPF_RGB;
    // With these masks each pixel is stored in memory as the bytes blue, green, red, unused, which
    // is the byte order the copy in ReadFrame relies on.
    want.ddpfPixelFormat.dwRGBBitCount = 32;
    want.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    want.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    want.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    if (FAILED(m_pDD->CreateSurface(&want, &m_pSurface, NULL)))
        Fail("CDirectShowVdo: Could not create a DirectDraw surface");
    if (FAILED(m_pDDStream->SetDirectDraw(m_pDD)))
        Fail("CDirectShowVdo: Could not set the DirectDraw surface");
    if (FAILED(m_pDDStream->CreateSample(m_pSurface, NULL, 0, &m_pSample)))
        Fail("CDirectShowVdo: Could not create a DirectDraw sample");
    if (FAILED(m_pVideoMMStream->SetState(STREAMSTATE_RUN)))
        Fail("CDirectShowVdo: Could not start stream running (video)");
    return true;
}

bool CDirectShowVdo::OpenAudio(const char* path)
{
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, NULL, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                reinterpret_cast<void**>(&m_pAudioMMStream))))
        Fail("CDirectShowVdo: Could not create AMMultiMediaStream (audio)");
    if (FAILED(m_pAudioMMStream->Initialize(STREAMTYPE_READ, 0, NULL)))
        Fail("CDirectShowVdo: Could not initialize AMMultiMediaStream (audio)");
    if (FAILED(m_pAudioMMStream->AddMediaStream(NULL, &MSPID_PrimaryAudio, 0, NULL)))
        Fail("CDirectShowVdo: Could not add PrimaryAudio to AMMultiMediaStream");
    std::wstring wide = WidePath(path);
    if (FAILED(m_pAudioMMStream->OpenFile(wide.c_str(), AMMSF_NOCLOCK)))
        return false;
    STREAM_TIME duration = 0;
    if (FAILED(m_pAudioMMStream->GetDuration(&duration)))
        Fail("CDirectShowVdo: Could not get Duration from IMultiMediaStream");
    if (FAILED(m_pAudioMMStream->GetMediaStream(MSPID_PrimaryAudio, &m_pPrimaryAudioStream)))
        Fail("CDirectShowVdo: Could not get PrimaryAudio");
    if (FAILED(m_pPrimaryAudioStream->QueryInterface(IID_IAudioMediaStream, reinterpret_cast<void**>(&m_pAudioStream))))
        Fail("CDirectShowVdo: Could not get IAudioMediaStream from PrimaryAudio");
    WAVEFORMATEX wfx;
    std::memset(&wfx, 0, sizeof wfx);
    // Non-PCM audio is still counted as opened but leaves the sample rate 0.
    if (FAILED(m_pAudioStream->GetFormat(&wfx)) || wfx.wFormatTag != WAVE_FORMAT_PCM)
        return true;
    if (FAILED(CoCreateInstance(CLSID_AMAudioData, NULL, CLSCTX_INPROC_SERVER, IID_IAudioData,
                                reinterpret_cast<void**>(&m_pAudioData))))
        return true;
    m_info.m_nAudioSamplesPerSecond = static_cast<int>(wfx.nSamplesPerSec);
    // Duration in 100 ns units times the rate; 2 s (20,000,000) at 44,100 Hz gives 88,200 samples.
    m_info.m_nAudioSampleCount = static_cast<int>(static_cast<double>(wfx.nSamplesPerSec) * duration * 1e-7);
    m_info.m_bStereo = wfx.nChannels == 2;
    m_info.m_b16Bits = wfx.wBitsPerSample == 16;
    // The buffer holds one second of audio; 44,100 Hz stereo 16-bit needs 176,400 bytes.
    DWORD bytes = wfx.nSamplesPerSec * (m_info.m_bStereo ? 2 : 1) * (m_info.m_b16Bits ? 2 : 1);
    m_pAudioBuffer = new (std::nothrow) unsigned char[bytes];
    if (!m_pAudioBuffer)
        Fail("CDirectShowVdo: Could not create an audio buffer");
    if (FAILED(m_pAudioData->SetBuffer(bytes, m_pAudioBuffer, 0)))
        Fail("CDirectShowVdo: Could not set the audio buffer in IAudioData");
    if (FAILED(m_pAudioData->SetFormat(&wfx)))
        Fail("CDirectShowVdo: Could not set the format in IAudioData");
    if (FAILED(m_pAudioStream->CreateSample(m_pAudioData, 0, &m_pAudioSample)))
        Fail("CDirectShowVdo: Could not create IAudioStreamSample");
    if (FAILED(m_pAudioMMStream->SetState(STREAMSTATE_RUN)))
        Fail("CDirectShowVdo: Could not start stream running (audio)");
    return true;
}

void CDirectShowVdo::ReadFrame(int index, unsigned char* bits)
{
    if (!m_pSample || !m_pSurface || !m_pVideoMMStream)
        Fail("CDirectShowVdo: DDSample::Update failed");
    // The index is clamped to 0 .. frame count - 1.
    if (index < 0)
        index = 0;
    if (index > m_info.m_nFrameCount - 1)
        index = m_info.m_nFrameCount - 1;
    // Sequential reads skip the seek; m_nNextFrameIndex remembers where the stream already stands.
    if (index != m_nNextFrameIndex) {
        // The seek time is index times frame time; frame 30 at 333,667 is 10,010,010.
        if (FAILED(m_pVideoMMStream->Seek(static_cast<STREAM_TIME>(index) * m_timePerFrame))) {
            char text[64];
            std::snprintf(text, sizeof text, "CDirectShowVdo: Seek to %d failed", index);
            Fail(text);
        }
    }
    m_nNextFrameIndex = index + 1;
    // Update with no flags returns once the sample has filled the surface with the current frame.
    if (FAILED(m_pSample->Update(0, NULL, NULL, 0)))
        Fail("CDirectShowVdo: DDSample::Update failed");
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(m_pSurface->Lock(NULL, &desc, 0, NULL)))
        Fail("CDirectShowVdo: DDSurface::Lock failed");
    const int width = m_info.m_nWidth;
    const int height = m_info.m_nHeight;
    // DIB rows are padded to 4 bytes; a width of 101 gives (303 + 3) & ~3 = 304.
    const int rowBytes = (width * 3 + 3) & ~3;
    const unsigned char* surface = static_cast<const unsigned char*>(desc.lpSurface);
    for (int r = 0; r < height; ++r) {
        // Source rows advance by the surface's pitch, which may be wider than width times 4.
        const unsigned char* src = surface + static_cast<size_t>(r) * desc.lPitch;
        // Surface row r lands in DIB row height - 1 - r, because the DIB is stored bottom-up.
        unsigned char* dst = bits + static_cast<size_t>(height - 1 - r) * rowBytes;
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    if (FAILED(m_pSurface->Unlock(NULL)))
        Fail("CDirectShowVdo: DDSurface::Unlock failed");
}
