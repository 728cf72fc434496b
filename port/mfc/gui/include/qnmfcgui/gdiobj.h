// GDI objects: pens, brushes, fonts, bitmaps, rectangular regions. A
// CGdiObject owns its handle and deletes it on destruction, unless the
// handle is a stock object or was only attached (FromHandle).
//
// Thread use: an object may be created on any thread and selected into a DC
// of any thread; one object must not be changed while another thread draws
// with it.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/gditypes.h"

class CDC;

class AFX_EXT_CLASS CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;

    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int nIndex);
    int GetObject(int nCount, LPVOID lpObject) const;
    // A wrapper that does not own the handle; valid until the handle dies.
    static CGdiObject* FromHandle(HGDIOBJ h);

    // Makes this a wrapper that does not own h (FromHandle's objects).
    void MarkTemporary(HGDIOBJ h)
    {
        m_hObject = h;
        m_bTemporary = true;
    }

protected:
    bool m_bTemporary = false;
};

class AFX_EXT_CLASS CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // Throws CResourceException when the pen cannot be made.
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePenIndirect(LPLOGPEN lpLogPen);
    int GetLogPen(LOGPEN* pLogPen) const { return GetObject(sizeof(LOGPEN), pLogPen); }
    operator HPEN() const { return m_hObject; }
    static CPen* FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
};

class AFX_EXT_CLASS CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor);
    CBrush(int nIndex, COLORREF crColor);
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
    BOOL CreateSysColorBrush(int nIndex);
    int GetLogBrush(LOGBRUSH* pLogBrush) const { return GetObject(sizeof(LOGBRUSH), pLogBrush); }
    operator HBRUSH() const { return m_hObject; }
    static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
};

class AFX_EXT_CLASS CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    CFont() = default;
    // Positive height is the cell height, negative the character height.
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
    // Tenths of a point at 96 pixels per inch (pDC is accepted and unused).
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC = nullptr);
    int GetLogFont(LOGFONT* pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
    operator HFONT() const { return m_hObject; }
    static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
};

class AFX_EXT_CLASS CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap() = default;
    // Loads a bitmap resource: from the resource registry (the current
    // resource module first, then every module), else one registered with
    // QnRegisterBitmapResource.
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(LPCTSTR lpszResourceName);
    // nPlanes 1 and nBitcount 1 make a monochrome bitmap; lpBits (optional)
    // holds rows padded to 16 bits as GDI's device bitmaps do, 1/8/16/24/32 bits.
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    // Monochrome when pDC holds a monochrome bitmap, as in GDI.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
    CSize GetBitmapDimension() const;
    operator HBITMAP() const { return m_hObject; }
    static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
};

class AFX_EXT_CLASS CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() = default;
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    BOOL PtInRegion(int x, int y) const;
    int GetRgnBox(LPRECT lpRect) const;
    operator HRGN() const { return m_hObject; }
};

// Registers a packed DIB (header, colour table, bits) as bitmap resource id
// of the process; the data must stay valid for the process's life.
AFX_EXT_CLASS void QnRegisterBitmapResource(UINT nID, const void* packedDib);

AFX_EXT_CLASS HGDIOBJ GetStockObject(int nIndex);
AFX_EXT_CLASS BOOL DeleteObject(HGDIOBJ hObject);
AFX_EXT_CLASS COLORREF GetSysColor(int nIndex);
AFX_EXT_CLASS HBRUSH GetSysColorBrush(int nIndex);
