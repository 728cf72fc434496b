// CMemoryDC: an off-screen DC over a rectangle of another DC. Drawing goes
// into a bitmap that starts as a copy of that rectangle and is copied back
// when the CMemoryDC goes, so the target never shows a half-drawn picture.
//
// Use on the thread that uses the target DC.
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CMemoryDC : public CDC {
public:
    // `pRect` null: the target's clip box. Coordinates stay those of the
    // target. When no off-screen bitmap can be made the object draws
    // straight into the target instead.
    explicit CMemoryDC(CDC* pDC, const CRect* pRect = NULL);
    ~CMemoryDC() override;

    CMemoryDC* operator->() { return this; }
    operator CMemoryDC*() { return this; }

private:
    CDC* m_pDC;
    CBitmap m_bitmap;
    // Handle form on purpose: the wrapper form would add a temporary object.
    HGDIOBJ m_hOldBitmap;
    CRect m_rect;
    BOOL m_bMemDC;
};
