// CDirectShowVdo: one movie file played through the multimedia-streaming
// layer (qndshow) into a 32-bit system-memory surface, copied out as
// bottom-up 24-bit DIB rows.
//
// Every failure shows an ownerless OK box captioned "QnCAD" and then throws
// SDirectShowVdoError; a file the layer cannot play at all makes Open
// return false silently.
//
// Threads: Open and Close on one thread (the GUI thread) while no other
// thread reads; ReadFrame on one thread at a time.
#pragma once

#include "qndshow.h"

struct SDirectShowVdoInfo {
    int m_nWidth;
    int m_nHeight;
    int m_nTimeUnitsPerSecond;
    int m_nTimePerFrame;
    int m_nFrameCount;
    int m_nBytesPerPixel;
    int m_nAudioSamplesPerSecond;
    int m_nAudioSampleCount;
    bool m_bStereo;
    bool m_b16Bits;
};

struct SDirectShowVdoError {};

class CDirectShowVdo {
public:
    CDirectShowVdo();
    ~CDirectShowVdo();
    CDirectShowVdo(const CDirectShowVdo&) = delete;
    CDirectShowVdo& operator=(const CDirectShowVdo&) = delete;

    bool Open(const char* path);
    void Close();
    void GetVideoInfo(SDirectShowVdoInfo* info) const;
    // Frame index (clamped to the movie) into a bottom-up 24-bit DIB's bits.
    void ReadFrame(int index, unsigned char* bits);

private:
    bool OpenVideo(const char* path);
    bool OpenAudio(const char* path);
    // Box with text, then the error.
    [[noreturn]] void Fail(const char* text);

    IDirectDraw* m_pDD;
    IAMMultiMediaStream* m_pVideoMMStream;
    IAMMultiMediaStream* m_pAudioMMStream;
    IMediaStream* m_pPrimaryVideoStream;
    IMediaStream* m_pPrimaryAudioStream;
    IDirectDrawMediaStream* m_pDDStream;
    IDirectDrawStreamSample* m_pSample;
    IDirectDrawSurface* m_pSurface;
    IAudioMediaStream* m_pAudioStream;
    IAudioStreamSample* m_pAudioSample;
    IAudioData* m_pAudioData;
    unsigned char* m_pAudioBuffer;
    int m_nNextFrameIndex;
    SDirectShowVdoInfo m_info;
    STREAM_TIME m_timePerFrame; // the full value; the record keeps 32 bits
};
