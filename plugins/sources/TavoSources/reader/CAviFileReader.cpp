/*
 * Reads the video frames of an AVI file through the AVI file layer, one new CDib per frame. Open
 * acquires three things in order (the file, its first video stream, a frame decoder) and records
 * the stream's start and length. ReadFrame turns a 0-based index into a stream position by adding
 * that start. It decodes 24-bit bottom-up frames straight into a fresh DIB block, and builds other
 * frames from the decoder's packed DIB. Close releases the three in reverse order, and every
 * failing step of Open ends in Close.
 */
#include "CAviFileReader.h"

#include "qnbase.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CAviFileReader::CAviFileReader()
{
    // Paired with AVIFileExit in the destructor, which runs only after Close has released every
    // handle.
    AVIFileInit();
    std::memset(&m_bmpInfoHeader, 0, sizeof m_bmpInfoHeader);
    std::memset(&m_aviFileInfo, 0, sizeof m_aviFileInfo);
    std::memset(&m_aviStreamInfo, 0, sizeof m_aviStreamInfo);
    m_pAviFile = NULL;
    m_pAviStream = NULL;
    m_pGetFrame = NULL;
    m_lStartFrame = 0;
    m_lFrameCount = 0;
}

CAviFileReader::~CAviFileReader()
{
    Close();
    AVIFileExit();
}

int CAviFileReader::FrameWidth() const
{
    // abs keeps the width positive even if the frame rectangle is stored with right before left.
    return std::abs(int(m_aviStreamInfo.rcFrame.right - m_aviStreamInfo.rcFrame.left));
}

int CAviFileReader::FrameHeight() const
{
    return std::abs(int(m_aviStreamInfo.rcFrame.bottom - m_aviStreamInfo.rcFrame.top));
}

bool CAviFileReader::Open(const char* path)
{
    Close();
    // A NULL path becomes an empty string, so the open call and the messages below always get a
    // valid string.
    if (path == NULL)
        path = "";
    const HRESULT opened = AVIFileOpen(&m_pAviFile, path, OF_SHARE_DENY_WRITE, NULL);
    // errno is saved right after the open, before fprintf can overwrite it.
    const int openError = errno;
    if (opened != AVIERR_OK) {
        // The handle is cleared before Close so that Close does not release a file that never
        // opened.
        m_pAviFile = NULL;
        Close();
        const bool special = opened == AVIERR_FILEOPEN && (openError == ENODEV || openError == EISDIR);
        fprintf(stderr, "CAviFileReader::Open  Fail to open file %s%s\n", path,
                opened == AVIERR_MEMORY ? ": its index needs more memory than there is"
                : special               ? ": it is not a regular file"
                                        : "");
        return false;
    }
    if (AVIFileGetStream(m_pAviFile, &m_pAviStream, streamtypeVIDEO, 0) != AVIERR_OK) {
        m_pAviStream = NULL;
        Close();
        fprintf(stderr, "CAviFileReader::Open  Fail to open VDO stream from file %s\n", path);
        return false;
    }
    // The start may be nonzero; ReadFrame adds it to every index, so index 0 is always the
    // stream's first frame.
    m_lStartFrame = AVIStreamStart(m_pAviStream);
    if (m_lStartFrame == -1) {
        Close();
        fprintf(stderr, "CAviFileReader::Open  Fail to find start position in file %s\n", path);
        return false;
    }
    m_lFrameCount = AVIStreamLength(m_pAviStream);
    if (m_lFrameCount == -1) {
        Close();
        fprintf(stderr, "CAviFileReader::Open  Fail to find stream length in file %s\n", path);
        return false;
    }
    if (m_lFrameCount == 0) {
        Close();
        fprintf(stderr, "CAviFileReader::Open  No video frame in file %s\n", path);
        return false;
    }
    AVIFileInfo(m_pAviFile, &m_aviFileInfo, sizeof m_aviFileInfo);
    AVIStreamInfo(m_pAviStream, &m_aviStreamInfo, sizeof m_aviStreamInfo);
    std::memset(&m_bmpInfoHeader, 0, sizeof m_bmpInfoHeader);
    m_bmpInfoHeader.biSize = sizeof(BITMAPINFOHEADER);
    m_bmpInfoHeader.biWidth = FrameWidth();
    m_bmpInfoHeader.biHeight = FrameHeight();
    m_bmpInfoHeader.biPlanes = 1;
    m_bmpInfoHeader.biBitCount = 24;
    m_bmpInfoHeader.biCompression = BI_RGB;
    // Each row is padded to a multiple of 4 bytes; for 101 x 50 that is (303 + 3) / 4 * 4 = 304
    // bytes per row, so biSizeImage is 15,200.
    m_bmpInfoHeader.biSizeImage = DWORD(std::abs(m_bmpInfoHeader.biHeight)) * DWORD((m_bmpInfoHeader.biWidth * 3 + 3) / 4 * 4);
    m_pGetFrame = AVIStreamGetFrameOpen(m_pAviStream, &m_bmpInfoHeader);
    if (m_pGetFrame == NULL)
        m_pGetFrame = AVIStreamGetFrameOpen(m_pAviStream, AVIGETFRAMEF_BESTDISPLAYFMT);
    if (m_pGetFrame == NULL)
        m_pGetFrame = AVIStreamGetFrameOpen(m_pAviStream, NULL);
    if (m_pGetFrame == NULL) {
        Close();
        fprintf(stderr, "CAviFileReader::Open  Fail to find decompresser in file %s\n", path);
        return false;
    }
    return true;
}

void CAviFileReader::Close()
{
    // Release runs in dependency order: the decoder, then the stream it reads, then the file that
    // owns the stream.
    if (m_pGetFrame) {
        AVIStreamGetFrameClose(m_pGetFrame);
        m_pGetFrame = NULL;
    }
    if (m_pAviStream) {
        AVIStreamRelease(m_pAviStream);
        m_pAviStream = NULL;
    }
    if (m_pAviFile) {
        AVIFileRelease(m_pAviFile);
        m_pAviFile = NULL;
    }
}

CDib* CAviFileReader::ReadFrame(long index)
{
    // A closed reader has no decoder, so it is rejected here as well.
    if (index < 0 || index >= m_lFrameCount || m_pGetFrame == NULL) {
        fprintf(stderr, "CAviFileReader::ReadFrame, iFrameNo(%d) is out of range\n", int(index));
        return NULL;
    }
    // 24-bit frames are decoded (raw ones read from the file) straight into
    // the new image's rows, not into the decoder's frame and copied from
    // there.
    const BITMAPINFOHEADER* format = QnAviStreamFrameFormat(m_pGetFrame);
    // Only bottom-up (positive-height) uncompressed 24-bit frames take the direct path, because
    // NewDib24's rows are laid out the same way.
    if (format != NULL && format->biBitCount == 24 && format->biCompression == BI_RGB && format->biHeight > 0) {
        BYTE* bits = NULL;
        std::size_t stride = 0;
        HDIB block = NewDib24(format->biWidth, format->biHeight, &bits, &stride);
        if (block == 0) {
            fprintf(stderr, "CAviFileReader::ReadFrame, fail to create CDib\n");
            return NULL;
        }
        // The buffer size given is stride times height, which is the whole pixel area of the new
        // block.
        if (!QnAviStreamGetFrameInto(m_pGetFrame, m_lStartFrame + index, bits, stride * std::size_t(format->biHeight))) {
            // No CDib owns the block yet, so it is freed here.
            GlobalFree(block);
            fprintf(stderr, "CAviFileReader::ReadFrame, fail to read frame no %d\n", int(index));
            return NULL;
        }
        CDib* dib = new CDib;
        // On success the block goes to the CDib and is not freed here; on failure both are
        // discarded.
        if (!dib->Create(block)) {
            GlobalFree(block);
            delete dib;
            fprintf(stderr, "CAviFileReader::ReadFrame, fail to create CDib\n");
            return NULL;
        }
        return dib;
    }
    // Any other format comes back as a packed DIB owned by the decoder; CDib::Create reads its
    // header and the bits that follow it.
    LPVOID packed = AVIStreamGetFrame(m_pGetFrame, m_lStartFrame + index);
    if (packed == NULL) {
        fprintf(stderr, "CAviFileReader::ReadFrame, fail to read frame no %d\n", int(index));
        return NULL;
    }
    const BITMAPINFO* info = static_cast<const BITMAPINFO*>(packed);
    CDib* dib = new CDib;
    if (!dib->Create(*info, FindDIBBits(packed))) {
        delete dib;
        fprintf(stderr, "CAviFileReader::ReadFrame, fail to create CDib\n");
        return NULL;
    }
    return dib;
}
