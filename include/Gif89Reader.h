// CGif89Reader: decoder of GIF87a/GIF89a files, one frame at a time.
//
// The whole file is read into memory by Open and parsed in place. Frames
// come out as device bitmaps (FirstImage/NextImage/TakeIt, the caller owns
// the HBITMAP) or composed onto a background as a new 24-bit CDib of the
// logical screen's size (GetNextDib, the caller owns and deletes it). The
// reader wraps round at the trailer, so repeated calls cycle through an
// animation.
//
// Composition rules of this system: every frame starts from the plain
// background (the disposal method is read and ignored), and transparency is
// a colour key: every pixel whose colour equals the transparent index's
// colour shows the background. The graphic control values carry over to
// later frames until another graphic control extension replaces them.
//
// Threads: a reader belongs to one thread at a time; it is not copyable.
// Any input is safe: a broken file gives NULL or the plain background, never
// a read or write outside the reader's own buffers.
#pragma once

#include "qnbase/dib.h"
#include "qnmfcgui.h"

#include <atomic>
#include <cstddef>

class AFX_EXT_CLASS CGif89Reader {
public:
    // Larger logical screens and images are refused (Open fails, the image
    // is rejected): 2^24 pixels (4096 x 4096), 48 MiB as a 24-bit frame.
    static constexpr long long kMaxPixels = 1LL << 24;
    // Larger files are refused by Open.
    static constexpr long long kMaxFileBytes = 1LL << 29;

    CGif89Reader();
    ~CGif89Reader();
    CGif89Reader(const CGif89Reader&) = delete;
    CGif89Reader& operator=(const CGif89Reader&) = delete;

    // Frees what a previous Open held, then loads `path`. 1 on success, 0 on
    // failure (missing file, wrong signature, short colour table, a logical
    // screen of 0 or more than kMaxPixels pixels); the reader is then empty.
    int Open(const char* path);

    // Rewinds to the first block and returns NextImage().
    HBITMAP FirstImage();
    // The next image of the file, wrapping round at the trailer; NULL when
    // the block structure is broken at the read position or there is no
    // image at all.
    HBITMAP NextImage();
    // Decodes the image whose descriptor starts at the read position into a
    // 32-bit device bitmap (caller owns it); NULL when the image is
    // rejected. The read position ends after the image's data either way.
    HBITMAP TakeIt();
    // The next frame composed on `background` (0x00BBGGRR): a new 24-bit
    // CDib of the logical screen's size, upright. Null only when nothing is
    // open or no image of that size can be made.
    CDib* GetNextDib(COLORREF background);

    // What the file said, for callers that size their windows from it.
    int GetScreenWidth() const { return m_nScreenWidth; }
    int GetScreenHeight() const { return m_nScreenHeight; }
    // Hundredths of a second, from the latest graphic control extension.
    int GetDelay() const { return m_nDelay; }

protected:
    // Places one decoded pixel at the next position of the image.
    void Output(unsigned char index);
    // The next LZW code of the image's data; the end code once the data is
    // exhausted.
    int GetCode();
    // The next data byte across sub-blocks; 255 at a zero-length sub-block or
    // past the end, without advancing.
    int GetByte();

private:
    void Reset();
    int ReadByte();
    bool SkipSubBlocks();
    // Scans from the read position to the next image separator; false when
    // the scan gives no image (read position as the block rules leave it).
    bool FindImage();
    // Decodes the image at the read position into m_pBlock; false when it
    // is rejected (m_pBlock freed). Clipped to the logical screen, only the
    // part of the image on it is kept (m_nKeptWidth x m_nKeptRows).
    bool DecodeImage(bool clipToScreen);
    bool RunLzw(int minCodeSize);
    void NextRow();
    void FreeBlock();

    // Logical screen.
    int m_nScreenWidth;
    int m_nScreenHeight;
    int m_nBackgroundIndex;

    // Global colour table: 3 bytes an entry, red, green, blue.
    int m_nGlobalColors;
    unsigned char* m_pGlobalTable;

    // File data after the header and the global table.
    unsigned char* m_pData;
    std::size_t m_nDataSize;
    std::size_t m_nPos;

    // Graphic control, kept until the next extension of that kind.
    int m_nDisposal;
    int m_bTransparent;
    int m_nTransparentIndex;
    int m_nDelay;
    COLORREF m_crTransparent;
    bool m_bKeyValid;

    // Current image.
    int m_nLeft;
    int m_nTop;
    int m_nWidth;
    int m_nHeight;
    int m_nFlags;
    int m_nStride;
    int m_nKeptWidth;
    int m_nKeptRows;
    unsigned char* m_pBlock; // header, palette, pixels, string table, gathered data
    unsigned char* m_pPixels;
    std::size_t m_nPixelSize;

    // LZW and placement state.
    int m_nCodeWidth;
    int m_nInitCodeWidth;
    const unsigned char* m_pCodes; // the image's data sub-blocks, joined
    std::size_t m_nCodeBits;
    std::size_t m_nBitPos;
    int m_nSubBlockLength;
    int m_nSubBlockPos;
    int m_nRow;
    int m_nColumn;
    int m_nPass;

    // Serialises work on a composite frame.
    std::atomic_flag m_busy;
};
