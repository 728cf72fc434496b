/*
 * Implements the MFC pen, brush, font, bitmap and region wrappers over the layer's own GDI
 * objects. The Create methods allocate a GdiObject of the right Kind with NewObject, copy in the
 * logical record and keep the pointer as m_hObject, refusing when the wrapper already holds a
 * handle. FromHandle hands out a cached wrapper per handle and kind that is never meant to own the
 * handle, and ForgetGdiWrappers drops those wrappers when the handle is deleted. Bitmap resources
 * registered as packed DIBs are decoded when ::LoadBitmap finds none. Two mutex-guarded
 * function-local maps hold the registered resources and the wrapper cache.
 */
#include "qnmfcgui/gdiobj.h"

#include "dib.h"
#include "gdiobject.h"
#include "qnmfcgui/dc.h"
#include "qnmfcgui/icons.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using qn::gdi::GdiObject;
using qn::gdi::Kind;

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

namespace {

// Function-local statics are built on first use, so these maps work even when called during static
// initialisation of other files.
std::mutex& ResourceLock()
{
    static std::mutex m;
    return m;
}
std::map<UINT, const void*>& BitmapResources()
{
    static std::map<UINT, const void*> r;
    return r;
}

// Wrappers of FromHandle: one per handle and kind, never owning the
// handle. A wrapper is written only when made, so threads may share it; it
// goes when its handle is deleted.
std::mutex& WrapperLock()
{
    static std::mutex m;
    return m;
}
// The key pairs the handle with its kind, so one handle seen under two kinds gets two separate
// wrappers.
std::map<std::pair<HGDIOBJ, int>, std::unique_ptr<CGdiObject>>& Wrappers()
{
    static std::map<std::pair<HGDIOBJ, int>, std::unique_ptr<CGdiObject>> w;
    return w;
}

CGdiObject* Wrapper(HGDIOBJ h)
{
    const GdiObject* o = qn::gdi::FromHandle(h);
    // A handle the layer does not know gets a pen wrapper.
    const Kind kind = o ? o->kind : Kind::Pen;
    std::lock_guard g(WrapperLock());
    // operator[] inserts an empty slot on the first lookup, which the switch then fills.
    auto& w = Wrappers()[{h, static_cast<int>(kind)}];
    if (!w) {
        switch (kind) {
        case Kind::Brush: w = std::make_unique<CBrush>(); break;
        case Kind::Font: w = std::make_unique<CFont>(); break;
        case Kind::Bitmap: w = std::make_unique<CBitmap>(); break;
        case Kind::Region: w = std::make_unique<CRgn>(); break;
        default: w = std::make_unique<CPen>(); break;
        }
        // The wrapper is marked with the handle as temporary, the state in which the destructor
        // below skips DeleteObject.
        w->MarkTemporary(h);
    }
    // The pointer stays valid until ForgetGdiWrappers erases the entry.
    return w.get();
}

} // namespace

void qn::gdi::ForgetGdiWrappers(HGDIOBJ h)
{
    std::lock_guard g(WrapperLock());
    auto& w = Wrappers();
    // The range covers every kind value from 0 to 1000 for this handle, so all wrappers of the
    // handle go in one erase.
    w.erase(w.lower_bound({h, 0}), w.upper_bound({h, 1000}));
}

CGdiObject::~CGdiObject()
{
    // Only owning wrappers delete their handle; cached FromHandle wrappers leave it.
    if (!m_bTemporary)
        DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (!hObject)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs first, so the wrapper holds no handle afterwards even if the delete fails.
    const BOOL ok = qn::gdi::DeleteObject(Detach());
    return ok;
}

BOOL CGdiObject::CreateStockObject(int nIndex)
{
    // An unknown stock index leaves m_hObject null and returns FALSE.
    m_hObject = qn::gdi::StockObject(nIndex);
    return m_hObject != nullptr;
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    const GdiObject* o = qn::gdi::FromHandle(m_hObject);
    if (!o || !lpObject)
        return 0;
    auto copy = [&](const void* src, int size) {
        // At most nCount bytes are copied; a negative nCount copies nothing.
        const int n = std::min(nCount, size);
        std::memcpy(lpObject, src, static_cast<std::size_t>(std::max(n, 0)));
        return n;
    };
    switch (o->kind) {
    case Kind::Pen: return copy(&o->pen, sizeof(LOGPEN));
    case Kind::Brush: return copy(&o->brush, sizeof(LOGBRUSH));
    case Kind::Font: return copy(&o->font, sizeof(LOGFONT));
    case Kind::Bitmap: {
        BITMAP bm{};
        std::lock_guard g(o->bitmap->lock);
        bm.bmWidth = o->bitmap->width;
        bm.bmHeight = o->bitmap->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = o->bitmap->mono ? 1 : 32;
        // Monochrome rows are padded to 16 bits: a 20-pixel-wide bitmap gives (20 + 15) / 16 * 2 =
        // 4 bytes per row, a 32-bit one 80.
        bm.bmWidthBytes = o->bitmap->mono ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        return copy(&bm, sizeof(BITMAP));
    }
    default: return 0;
    }
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h)
{
    return h ? Wrapper(h) : nullptr;
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // The constructors throw instead of leaving an empty wrapper.
    if (!CreatePen(nPenStyle, nWidth, crColor))
        AfxThrowResourceException();
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // The pen width lives in the x of lopnWidth; y is 0.
    LOGPEN lp{static_cast<UINT>(nPenStyle), {nWidth, 0}, crColor};
    return CreatePenIndirect(&lp);
}

BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen)
{
    if (m_hObject || !lpLogPen)
        return FALSE;
    GdiObject* o = qn::gdi::NewObject(Kind::Pen);
    o->pen = *lpLogPen;
    // Negative pen widths become 0.
    o->pen.lopnWidth.x = std::max<LONG>(o->pen.lopnWidth.x, 0);
    m_hObject = o;
    return TRUE;
}

CBrush::CBrush(COLORREF crColor)
{
    if (!CreateSolidBrush(crColor))
        AfxThrowResourceException();
}

CBrush::CBrush(int nIndex, COLORREF crColor)
{
    if (!CreateHatchBrush(nIndex, crColor))
        AfxThrowResourceException();
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    LOGBRUSH lb{BS_SOLID, crColor, 0};
    return CreateBrushIndirect(&lb);
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor)
{
    // The hatch style index is stored in lbHatch.
    LOGBRUSH lb{BS_HATCHED, crColor, static_cast<ULONG_PTR>(nIndex)};
    return CreateBrushIndirect(&lb);
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    if (m_hObject || !lpLogBrush)
        return FALSE;
    // Only solid, null and hatched brushes are accepted; pattern and other styles return FALSE.
    if (lpLogBrush->lbStyle != BS_SOLID && lpLogBrush->lbStyle != BS_NULL && lpLogBrush->lbStyle != BS_HATCHED)
        return FALSE;
    GdiObject* o = qn::gdi::NewObject(Kind::Brush);
    o->brush = *lpLogBrush;
    m_hObject = o;
    return TRUE;
}

BOOL CBrush::CreateSysColorBrush(int nIndex) { return CreateSolidBrush(::GetSysColor(nIndex)); }

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    if (m_hObject || !lpLogFont)
        return FALSE;
    GdiObject* o = qn::gdi::NewObject(Kind::Font);
    o->font = *lpLogFont;
    // The face name is forced to end in a NUL even when the caller's name fills the array.
    o->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    m_hObject = o;
    return TRUE;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    LOGFONT lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = bItalic;
    lf.lfUnderline = bUnderline;
    lf.lfStrikeOut = cStrikeOut;
    lf.lfCharSet = nCharSet;
    lf.lfOutPrecision = nOutPrecision;
    lf.lfClipPrecision = nClipPrecision;
    lf.lfQuality = nQuality;
    lf.lfPitchAndFamily = nPitchAndFamily;
    if (lpszFacename)
        std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", lpszFacename);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC)
{
    LOGFONT lf{};
    // lfHeight carries tenths of a point here; CreatePointFontIndirect converts it.
    lf.lfHeight = nPointSize;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (lpszFaceName)
        std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", lpszFaceName);
    return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC*)
{
    if (!lpLogFont)
        return FALSE;
    LOGFONT lf = *lpLogFont;
    // Tenths of a point to a character height in pixels at 96 per inch.
    lf.lfHeight = -static_cast<LONG>((static_cast<long long>(lpLogFont->lfHeight) * 96 + 360) / 720);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    if (m_hObject)
        return FALSE;
    // The system loader is tried first; the registered DIBs are the fallback.
    if (HBITMAP h = ::LoadBitmap(nullptr, MAKEINTRESOURCE(nIDResource))) {
        m_hObject = h;
        return TRUE;
    }
    const void* dib;
    {
        // Only the pointer is read under the lock; the registered data is used after unlocking, so
        // it must stay alive.
        std::lock_guard g(ResourceLock());
        auto it = BitmapResources().find(nIDResource);
        if (it == BitmapResources().end())
            return FALSE;
        dib = it->second;
    }
    const auto* info = static_cast<const BITMAPINFO*>(dib);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    unsigned colours = 0;
    if (h.biBitCount <= 8)
        colours = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    const std::size_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
    // Pixels follow the header, 12 bytes of masks for BI_BITFIELDS, then the palette. Example: an
    // 8-bit DIB with a 40-byte header and no biClrUsed starts its pixels at 40 + 256 * 4 = 1064.
    const auto* bits = static_cast<const unsigned char*>(dib) + h.biSize + masks + colours * sizeof(RGBQUAD);
    qn::gdi::Image img;
    if (m_hObject || !qn::gdi::DecodeDib(info, bits, img))
        return FALSE;
    GdiObject* o = qn::gdi::NewObject(Kind::Bitmap);
    o->bitmap = std::make_shared<qn::gdi::Surface>(img.width, img.height);
    // The decoded pixels are moved into a surface of the decoded size.
    o->bitmap->px = std::move(img.px);
    m_hObject = o;
    return TRUE;
}

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName)
{
    // Only integer resource ids are supported; a string name returns FALSE.
    if (IS_INTRESOURCE(lpszResourceName))
        return LoadBitmap(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName)));
    return FALSE;
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    // Negative sizes, planes other than 1 and more than 2^28 pixels are refused.
    if (m_hObject || nWidth < 0 || nHeight < 0 || nPlanes != 1 ||
        static_cast<long long>(nWidth) * nHeight > (1LL << 28))
        return FALSE;
    const bool mono = nBitcount == 1;
    GdiObject* o = qn::gdi::NewObject(Kind::Bitmap);
    o->bitmap = std::make_shared<qn::gdi::Surface>(nWidth, nHeight, mono, 0xff000000u);
    // Without bits, or at an unsupported depth, the bitmap keeps the surface's initial pixels.
    if (lpBits && (nBitcount == 1 || nBitcount == 8 || nBitcount == 16 || nBitcount == 24 || nBitcount == 32)) {
        // Device bitmaps: rows padded to 16 bits, top row first.
        const long long stride = ((static_cast<long long>(nWidth) * nBitcount + 15) / 16) * 2;
        const auto* b = static_cast<const unsigned char*>(lpBits);
        for (int y = 0; y < nHeight; ++y) {
            const unsigned char* row = b + y * stride;
            for (int x = 0; x < nWidth; ++x) {
                std::uint32_t p;
                switch (nBitcount) {
                // The most significant bit is the leftmost pixel; a set bit is white, a clear bit
                // black.
                case 1: p = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xffffffffu : 0xff000000u; break;
                // An 8-bit value becomes a grey with that value in each channel.
                case 8: p = 0xff000000u | (row[x] * 0x010101u); break;
                case 16: {
                    const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
                    // A little-endian 5-5-5 value has each field scaled so 31 maps to 255.
                    p = 0xff000000u | (((v >> 10) & 31) * 255 / 31) << 16 | (((v >> 5) & 31) * 255 / 31) << 8 |
                        ((v & 31) * 255 / 31);
                    break;
                }
                // 24- and 32-bit source bytes are in blue, green, red order.
                case 24: p = 0xff000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3]; break;
                default: p = 0xff000000u | (row[x * 4 + 2] << 16) | (row[x * 4 + 1] << 8) | row[x * 4]; break;
                }
                o->bitmap->px[static_cast<std::size_t>(y) * nWidth + x] = p;
            }
        }
    }
    m_hObject = o;
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    bool mono = false;
    // A compatible bitmap is monochrome exactly when the DC's surface is; without a usable DC it
    // is 32-bit.
    if (pDC)
        if (auto* dc = qn::gdi::DcFromHandle(pDC->GetSafeHdc())) {
            std::lock_guard g(dc->surface->lock);
            mono = dc->surface->mono;
        }
    return CreateBitmap(nWidth, nHeight, 1, mono ? 1 : 32, nullptr);
}

CSize CBitmap::GetBitmapDimension() const
{
    const GdiObject* o = qn::gdi::FromHandle(m_hObject);
    if (!o || !o->bitmap)
        return CSize(0, 0);
    std::lock_guard g(o->bitmap->lock);
    return CSize(o->bitmap->width, o->bitmap->height);
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    if (m_hObject)
        return FALSE;
    GdiObject* o = qn::gdi::NewObject(Kind::Region);
    // The corners are normalised, so reversed coordinates give the same rectangle.
    o->region = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    m_hObject = o;
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect)
{
    return lpRect && CreateRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    const GdiObject* o = qn::gdi::FromHandle(m_hObject);
    // The right and bottom edges are outside the region.
    return o && x >= o->region.left && x < o->region.right && y >= o->region.top && y < o->region.bottom;
}

int CRgn::GetRgnBox(LPRECT lpRect) const
{
    const GdiObject* o = qn::gdi::FromHandle(m_hObject);
    if (!o || !lpRect)
        return 0;
    *lpRect = o->region;
    // Returns 2 for a non-empty box and 1 for an empty one, matching GDI's SIMPLEREGION and
    // NULLREGION; 0 means no region or no output.
    return (o->region.right > o->region.left && o->region.bottom > o->region.top) ? 2 : 1;
}

void QnRegisterBitmapResource(UINT nID, const void* packedDib)
{
    std::lock_guard g(ResourceLock());
    // Only the pointer is stored, so the data must outlive its use; registering an id again
    // replaces the earlier entry.
    BitmapResources()[nID] = packedDib;
}

// Indices outside 0 to 17 give null without asking the layer.
HGDIOBJ GetStockObject(int nIndex) { return nIndex >= 0 && nIndex <= 17 ? qn::gdi::StockObject(nIndex) : nullptr; }

BOOL DeleteObject(HGDIOBJ hObject) { return qn::gdi::DeleteObject(hObject); }
