// CDibDC: a memory device context whose drawing lands in a CDib.
//
// The image's pixels are in the DC from the start; what is drawn is written
// back into the image by Flush() and when the DC goes: the rectangle the
// drawing touched since the last write, nothing when nothing was drawn (the
// DC gathers it with SetBoundsRect, so a caller must leave that on). The DC works on any
// thread (the drawing layer needs no GUI thread); one thread uses one DC.
#pragma once

#include "qnbase/dib.h"
#include "qnmfcgui.h"

class AFX_EXT_CLASS CDibDC : public CDC {
public:
    // Draws into `dib` (not owned; it must outlive the DC). `pDC` is only a
    // model for compatibility and may be null. On failure GetSafeHdc() is null.
    CDibDC(CDC* pDC, CDib* dib);
    // An empty DC until Create.
    CDibDC();
    ~CDibDC() override;

    // Makes the DC's own 24-bit image of width x height, white, and draws
    // into it. Non-zero on success.
    BOOL Create(CDC* pDC, int width, int height);

    // The image drawn into (the caller's or the DC's own); null before use.
    CDib* GetDib() { return m_pDib; }

    // Copies what was drawn since the last copy into the image now.
    void Flush();

    // Copies the drawing, stretched, onto `pDC` in `rect` with `rop`.
    BOOL StretchBltTo(CDC* pDC, const CRect& rect, DWORD rop = SRCCOPY);
    BOOL StretchBltTo(CDC* pDC, int x, int y, int width, int height, DWORD rop = SRCCOPY);

private:
    BOOL Attach(CDC* pDC, CDib* dib);
    void Detach();

    CDib* m_pDib;
    CDib m_ownDib;
    CBitmap m_bitmap;
    // Handle form on purpose: the wrapper form would add a temporary object.
    HGDIOBJ m_hOldBitmap;
};
