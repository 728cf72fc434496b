// CDib: a device-independent bitmap packed in one global memory block
// (40-byte BITMAPINFOHEADER, colour table, rows bottom-up and 4-byte aligned),
// and the helpers that work on such packed blocks.
//
// Threads: a CDib is not locked internally. Frames travel between threads
// through queues; the thread that holds the pointer is the one that uses it.
#pragma once

#include <cstddef>

#include "qnmfc.h"
#include "qnwin.h"

typedef HGLOBAL HDIB;

class CDC;
class CWnd;
class CPalette;

class AFX_EXT_CLASS CDib : public CObject {
public:
    CDib();
    ~CDib() override;

    // Fields in this order; the system relies on the handle coming first.
    HDIB m_hDib;                // 0 = no image
    CPalette* m_pPalette;       // made only by the drawing half; null in the image core
    CSize m_size;               // width and absolute height
    int m_width;
    int m_height;               // absolute height
    int m_nColors;              // table entries up to 8 bits, else 2^bits (at most 2^24)
    LPBITMAPINFOHEADER m_lpbi;  // the block's header; valid while m_hDib is
    BOOL m_bLocked;             // set by Lock, cleared by Unlock
    CRect m_roi;                // region of interest; the whole image after every Create
    CString m_fileName;         // path of the last Load or Save

    BOOL IsValid() const { return m_hDib != 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Width rounded up to a multiple of 4 when m_nColors < 257, else of 2.
    int RawWidth() const;
    LPSTR GetBits() const;
    RGBQUAD* GetRgbQuad() const;
    int GetRgbQuadSize() const;
    DWORD GetBitmapInfoSize() const;

    // Each Create replaces the image and returns non-zero on success; on
    // failure the object is left empty. `bits` (may be null: black pixels)
    // are rows in DIB order, bottom-up, each padded to 4 bytes.
    BOOL Create24Bits(int width, int height, const void* bits = NULL);
    // The image Create24Bits makes, for a caller that writes every pixel
    // byte itself: the pixels are not cleared (NewDib24), the row padding is.
    BOOL Create24BitsToFill(int width, int height);
    // Null `quads` gives a linear grey table of 256 entries.
    BOOL Create8Bits(int width, int height, const RGBQUAD* quads, const void* bits);
    // Takes ownership of a packed-DIB block when its header describes data
    // that fits in it; otherwise FALSE and the caller keeps the block.
    BOOL Create(HDIB hDib);
    // Copies header, table (or 16-bit masks) and bits. Compressed formats
    // (run-length, four-character codes) are kept as they are and need a
    // non-zero biSizeImage. Null `bits` gives zeroed pixel data.
    BOOL Create(const BITMAPINFO& info, const void* bits);
    // Drops the image: handle 0, every field back to empty.
    void Free();
    // Hands the block to the caller (who frees it) and leaves this object
    // empty; 0 when there is no image.
    HDIB Detach();

    // BMP of every depth and compression, or JPEG, chosen by the file's
    // first bytes. On failure the image is unchanged and the reason goes to
    // standard error.
    BOOL Load(LPCSTR path);
    // Why the calling thread's last failed Load failed, in words ("" before
    // any failure); valid until that thread's next Load.
    static const char* LastLoadFailure();
    // JPEG when the name ends in .jpg or .jpeg (any case), else BMP.
    BOOL Save(LPCSTR path);
    // This object becomes an independent copy of `source` (pixels, region of
    // interest and file name). Non-zero on success.
    BOOL Copy(CDib& source);

    // The header pointer (null when there is no image). It stays valid until
    // the image is replaced or freed; Lock and Unlock only keep the flag.
    LPBITMAPINFOHEADER Lock();
    void Unlock();

    // Drawing half (library qnbasegui): copy at the origin, or stretched
    // into the rectangle; read the clipboard's CF_DIB.
    BOOL Draw(CDC* pDC);
    BOOL Draw(CDC* pDC, CRect& rect);
    // Replaces the image with the clipboard's CF_DIB (any depth and
    // compression Load reads in a BMP). Without one, or with a damaged one,
    // the image is kept, the reason goes to standard error and the result
    // is 0. Any thread; the file name is cleared on success.
    BOOL PasteFromClipboard(CWnd* pWnd);

    DECLARE_DYNAMIC(CDib)

private:
    BOOL Adopt(HGLOBAL block);
    // Decodes a packed DIB into a new image; on failure prints the reason
    // after `who` and keeps the image.
    BOOL ReadPackedDib(const void* data, SIZE_T bytes, LPCSTR who);
    void Release();
};

// Start of the pixel bits of a packed DIB (header, table, bits).
AFX_EXT_CLASS LPSTR FindDIBBits(LPCVOID lpbi);
// Bytes of the colour table (or of the three 16-bit masks) after the header.
AFX_EXT_CLASS WORD PaletteSize(LPCVOID lpbi);

// A packed bottom-up 24-bit DIB block of w x h for a caller that writes
// every pixel byte itself: only the row padding is cleared (Create24Bits
// zeroes the whole image first). `bits` and `stride` say where the rows
// are. 0 (with `bits` null) for a size any other image would refuse (sides
// not positive, above 65535, more than 2^28 pixels or past the size limit)
// and when the block cannot be allocated.
AFX_EXT_CLASS HDIB NewDib24(int w, int h, BYTE** bits, std::size_t* stride);

// Draws `from` into `into`, which must already exist, by nearest neighbour:
// with `fit` non-zero `from` is scaled to `into`'s size, proportions kept
// and centred when `keepAspect` is non-zero (the margins are not touched),
// stretched over the whole target otherwise; with `fit` 0 it is copied 1:1
// to the top-left corner and clipped. Non-zero when anything was drawn.
AFX_EXT_CLASS BOOL EmbedDib(CDib* into, CDib* from, int fit, int keepAspect);
inline BOOL EmbedDib(CDib& into, CDib& from, int fit, int keepAspect)
{
    return EmbedDib(&into, &from, fit, keepAspect);
}
