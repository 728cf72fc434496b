// CDibDecoder: turns one compressed video frame into a new 24-bit CDib.
//
// Codecs (the frame format's biCompression, a four-character code): 'YUY2'
// and 'YUYV' (Y0 U Y1 V), 'UYVY' (U Y0 V Y1), both with rows top first and
// BT.601 studio-range colours; 'MJPG' (also 'JPEG'), one JPEG image per
// frame, Huffman tables optional.
//
// Threads: one decoder per thread; distinct decoders are independent.
#pragma once

#include "qnmfc.h"
#include "qnwin.h"

class CDib;

#define QN_FOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

class AFX_EXT_CLASS CDibDecoder {
public:
    CDibDecoder();
    virtual ~CDibDecoder();

    // Non-zero when the codec is one this class decodes.
    BOOL Open(DWORD codec);
    void Close();
    BOOL IsOpen() const { return m_codec != 0; }
    DWORD GetCodec() const { return m_codec; }

    // A new image the caller owns, or null (reason on standard error). The
    // frame holds `bytes` bytes; 0 means the format's biSizeImage.
    CDib* Decode(const BITMAPINFOHEADER* format, const void* data, DWORD bytes = 0);
    CDib* Decode(const BITMAPINFO* format, const void* data, DWORD bytes = 0)
    {
        return Decode(format ? &format->bmiHeader : nullptr, data, bytes);
    }

private:
    DWORD m_codec;
};
