/*
 * Keeps an image list as a vector of equal-sized pictures, each a row-major array of pixels with a
 * parallel per-pixel transparency flag, all held in one Impl that Create allocates and
 * DeleteImageList frees. Add cuts bitmaps into cx-wide tiles, taking the mask either from a colour
 * key or from a second bitmap. Draw paints a picture pixel by pixel through a CDC.
 * QnImageListAccess converts pictures to and from images in which alpha 0 means transparent.
 * Create must succeed before any other call, since every method fails while Impl is absent.
 */
#include "qnmfcgui/imagelist.h"

#include "gdiobject.h"
#include "imagelist_access.h"
#include "qnmfcgui/dc.h"

#include <mutex>
#include <vector>

IMPLEMENT_DYNCREATE(CImageList, CObject)

struct CImageList::Impl {
    int cx = 0;
    int cy = 0;
    // Set from ILC_MASK at creation; without it, colour keys and mask bitmaps leave every pixel
    // opaque.
    bool masked = false;
    // px and transparent each hold cx*cy entries in row-major order, so index y*cx+x names the
    // same pixel in both.
    struct Image {
        std::vector<std::uint32_t> px;
        std::vector<unsigned char> transparent;
    };
    std::vector<Image> images;
};

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int)
{
    // A list that already exists is refused, so DeleteImageList must come first to recreate it.
    if (m_impl || cx <= 0 || cy <= 0)
        return FALSE;
    m_impl = std::make_unique<Impl>();
    m_impl->cx = cx;
    m_impl->cy = cy;
    m_impl->masked = (nFlags & ILC_MASK) != 0;
    // The handle is the Impl address; DeleteImageList clears it together with the Impl.
    m_hImageList = reinterpret_cast<HIMAGELIST>(m_impl.get());
    return TRUE;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask)
{
    CBitmap bmp;
    if (!bmp.LoadBitmap(nBitmapID))
        return FALSE;
    BITMAP bm{};
    bmp.GetBitmap(&bm);
    // The tile height is the bitmap's height, and CLR_NONE makes an unmasked list.
    if (!Create(cx, bm.bmHeight, crMask == CLR_NONE ? ILC_COLOR : ILC_MASK, 0, nGrow))
        return FALSE;
    // If no tile was added, for example because the bitmap is narrower than cx, the Create is
    // undone so the object is left empty.
    if (Add(&bmp, crMask) < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_impl)
        return FALSE;
    m_impl.reset();
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    const qn::gdi::GdiObject* o = pbmImage ? qn::gdi::FromHandle(pbmImage->m_hObject) : nullptr;
    if (!m_impl || !o || !o->bitmap)
        return -1;
    const std::uint32_t key = crMask == CLR_NONE ? 0 : qn::gdi::ToPixel(crMask);
    std::lock_guard g(o->bitmap->lock);
    const qn::gdi::Surface& s = *o->bitmap;
    const int first = static_cast<int>(m_impl->images.size());
    // Each full cx-wide strip becomes one image and a trailing partial strip is dropped: a
    // 40-pixel-wide bitmap with cx 16 yields tiles at 0 and 16, and its last 8 columns are
    // skipped.
    for (int left = 0; left + m_impl->cx <= s.width; left += m_impl->cx) {
        Impl::Image img;
        for (int y = 0; y < m_impl->cy; ++y)
            for (int x = 0; x < m_impl->cx; ++x) {
                // When cy exceeds the bitmap's height, the rows below it get a fixed fill value
                // instead of reading past the surface.
                const std::uint32_t p = y < s.height ? s.px[static_cast<std::size_t>(y) * s.width + left + x]
                                                     : 0xff000000u;
                img.px.push_back(p);
                // A pixel is transparent only when a key colour is given, the list is masked, and
                // the pixel equals the converted key exactly.
                img.transparent.push_back(crMask != CLR_NONE && m_impl->masked && p == key);
            }
        m_impl->images.push_back(std::move(img));
    }
    // Returns the index of the first new image, or -1 when no tile fit.
    return static_cast<int>(m_impl->images.size()) > first ? first : -1;
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    // Adds the tiles with no colour key, so every pixel starts opaque; the mask then marks
    // transparency over the same strips.
    const int first = Add(pbmImage, CLR_NONE);
    const qn::gdi::GdiObject* m = pbmMask ? qn::gdi::FromHandle(pbmMask->m_hObject) : nullptr;
    if (first < 0 || !m || !m->bitmap || !m_impl->masked)
        return first;
    std::lock_guard g(m->bitmap->lock);
    const qn::gdi::Surface& s = *m->bitmap;
    for (std::size_t i = static_cast<std::size_t>(first); i < m_impl->images.size(); ++i) {
        // Image i came from the strip starting at (i-first)*cx in the source, so the mask is read
        // at the same offset.
        const int left = static_cast<int>(i - static_cast<std::size_t>(first)) * m_impl->cx;
        // A mask pixel with any nonzero colour bits makes its pixel transparent; pixels beyond the
        // mask's width or height stay opaque.
        for (int y = 0; y < m_impl->cy && y < s.height; ++y)
            for (int x = 0; x < m_impl->cx && left + x < s.width; ++x)
                m_impl->images[i].transparent[static_cast<std::size_t>(y) * m_impl->cx + x] =
                    (s.px[static_cast<std::size_t>(y) * s.width + left + x] & 0xffffffu) != 0;
    }
    return first;
}

BOOL CImageList::Remove(int nImage)
{
    if (!m_impl)
        return FALSE;
    // -1 empties the list but keeps its size and mask setting.
    if (nImage == -1) {
        m_impl->images.clear();
        return TRUE;
    }
    if (nImage < 0 || nImage >= static_cast<int>(m_impl->images.size()))
        return FALSE;
    // Erasing shifts every later image down by one index.
    m_impl->images.erase(m_impl->images.begin() + nImage);
    return TRUE;
}

int CImageList::GetImageCount() const { return m_impl ? static_cast<int>(m_impl->images.size()) : 0; }

BOOL CImageList::GetIconSize(int* cx, int* cy) const
{
    if (!m_impl || !cx || !cy)
        return FALSE;
    *cx = m_impl->cx;
    *cy = m_impl->cy;
    return TRUE;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle)
{
    if (!m_impl || !pDC || nImage < 0 || nImage >= static_cast<int>(m_impl->images.size()))
        return FALSE;
    const Impl::Image& img = m_impl->images[static_cast<std::size_t>(nImage)];
    for (int y = 0; y < m_impl->cy; ++y)
        for (int x = 0; x < m_impl->cx; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * m_impl->cx + x;
            // ILD_MASK paints the mask itself, white where transparent and black where opaque;
            // otherwise transparent pixels are skipped, so the DC's existing content shows
            // through.
            if (nStyle & ILD_MASK)
                pDC->SetPixel(pt.x + x, pt.y + y, img.transparent[i] ? RGB(255, 255, 255) : RGB(0, 0, 0));
            else if (!img.transparent[i])
                pDC->SetPixel(pt.x + x, pt.y + y, qn::gdi::ToColorRef(img.px[i]));
        }
    return TRUE;
}

bool QnImageListAccess::Get(const CImageList* list, int index, qn::gdi::Image& out)
{
    if (!list || !list->m_impl || index < 0 || index >= static_cast<int>(list->m_impl->images.size()))
        return false;
    const CImageList::Impl& impl = *list->m_impl;
    const CImageList::Impl::Image& img = impl.images[static_cast<std::size_t>(index)];
    out.width = impl.cx;
    out.height = impl.cy;
    out.px.resize(img.px.size());
    for (std::size_t i = 0; i < img.px.size(); ++i)
        out.px[i] = img.transparent[i] ? 0u : (img.px[i] | 0xff000000u);
    return true;
}

int QnImageListAccess::Add(CImageList* list, const qn::gdi::Image& img)
{
    // Only an image of exactly the list's cx by cy is accepted.
    if (!list || !list->m_impl || img.width != list->m_impl->cx || img.height != list->m_impl->cy)
        return -1;
    CImageList::Impl::Image entry;
    entry.px.resize(img.px.size());
    entry.transparent.resize(img.px.size());
    for (std::size_t i = 0; i < img.px.size(); ++i) {
        // Alpha 0 marks transparency and any other alpha is stored as fully opaque, so partial
        // alpha is lost.
        entry.transparent[i] = (img.px[i] >> 24) == 0;
        entry.px[i] = img.px[i] | 0xff000000u;
    }
    list->m_impl->images.push_back(std::move(entry));
    return static_cast<int>(list->m_impl->images.size()) - 1;
}
