// Icons: standard artwork drawn by code, icons by id from the resource
// registry, drawing on a DC, and window icons; bitmaps by id.
#include "icons.h"

#include "gdiobject.h"
#include "guibridge.h"
#include "resimage.h"
#include "wndtable.h"
#include "qnmfcgui/dc.h"
#include "qnmfcgui/gdiobj.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/wnd.h"

#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

namespace qn::gdi {
namespace {

// The handle for an icon is the address of this object, since it derives from HICON__; `image` is
// shared so that callers of IconImage keep the pixels even after the object is deleted. Every icon
// LoadIcon makes keeps `shared` true, so DestroyIcon leaves it alive.
struct IconObj : HICON__ {
    std::shared_ptr<const Image> image;
    POINT hot{};
    bool shared = true;
};

// All icon state sits behind `lock`: `live` answers whether a handle is one of ours, and `cache`
// makes the same (table, id) pair hand back the same handle on every load.
struct Icons {
    std::mutex lock;
    std::unordered_map<const HICON__*, IconObj*> live;
    // Shared icons by (module table, id); standard icons under a null table.
    std::map<std::pair<HINSTANCE, ULONG_PTR>, IconObj*> cache;
    // The ResourceGeneration value that the cache was last built against; LoadIcon compares it to
    // the current one to know when to drop stale entries.
    unsigned generation = 0;
};

Icons& Reg()
{
    // Leaked on purpose: icons may be asked for from static destructors.
    static auto* r = new Icons;
    return *r;
}

// kClear has alpha 0, so the pixels that no shape covers stay transparent; put() always writes
// alpha 0xff.
constexpr int kIconSize = 32;
constexpr std::uint32_t kClear = 0;

// The standard icons, 32 x 32, our own artwork: a round red sign with a
// white cross (error), a yellow triangle with a black bar and dot
// (warning), round blue signs with a white "i" or "?", and a small window.
Image StandardIcon(ULONG_PTR id)
{
    Image img;
    img.width = img.height = kIconSize;
    img.px.assign(kIconSize * kIconSize, kClear);
    // Writes one opaque pixel and silently drops coordinates outside the 32 x 32 grid, so the
    // shapes below need no clipping of their own.
    auto put = [&](int x, int y, std::uint32_t rgb) {
        if (x >= 0 && y >= 0 && x < kIconSize && y < kIconSize)
            img.px[static_cast<std::size_t>(y) * kIconSize + x] = 0xff000000u | rgb;
    };
    // Fills the half-open rectangle [x0, x1) by [y0, y1).
    auto box = [&](int x0, int y0, int x1, int y1, std::uint32_t rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                put(x, y, rgb);
    };
    // Covers pixels whose centres lie within 15 of (16, 16), with a black rim for distances above
    // 14. For example, pixel (1, 16) has dx = -14.5 and d = 14.5, so it is rim; pixel (0, 16) has
    // d = 15.5 and is left clear.
    auto disc = [&](std::uint32_t fill) {
        for (int y = 0; y < kIconSize; ++y)
            for (int x = 0; x < kIconSize; ++x) {
                const double dx = x + 0.5 - 16, dy = y + 0.5 - 16, d = std::sqrt(dx * dx + dy * dy);
                if (d <= 15.0)
                    put(x, y, d > 14.0 ? 0x000000u : fill);
            }
    };
    switch (id) {
    case 32513: // error
        disc(0xd01010u);
        // Two diagonals, each three pixels wide (t = -1..1), running from row 9 to row 22 and
        // mirrored by 31 - i.
        for (int i = 9; i < 23; ++i)
            for (int t = -1; t <= 1; ++t) {
                put(i + t, i, 0xffffffu);
                put(31 - i + t, i, 0xffffffu);
            }
        break;
    case 32515: // warning
        for (int y = 2; y < 30; ++y) {
            // The row's half width grows by one every two rows: y = 2 gives half 1 (x 15..16) and
            // y = 29 gives half 14 (x 2..29). The outer pixels of each row and the whole last row
            // are black.
            const int half = (y - 2) / 2 + 1;
            for (int x = 16 - half; x < 16 + half; ++x)
                put(x, y, (y == 29 || x == 16 - half || x == 15 + half) ? 0x000000u : 0xffd800u);
        }
        box(15, 10, 17, 22, 0x000000u);
        box(15, 24, 17, 26, 0x000000u);
        break;
    case 32516: // information
        disc(0x1040c0u);
        box(14, 7, 18, 11, 0xffffffu);
        box(14, 13, 18, 25, 0xffffffu);
        box(12, 23, 20, 25, 0xffffffu);
        break;
    case 32514: // question
        disc(0x1040c0u);
        box(11, 7, 21, 9, 0xffffffu);
        box(19, 9, 21, 15, 0xffffffu);
        box(15, 15, 21, 17, 0xffffffu);
        box(15, 17, 17, 20, 0xffffffu);
        box(15, 22, 17, 25, 0xffffffu);
        box(11, 9, 13, 12, 0xffffffu);
        break;
    default: // application and logo
        box(2, 4, 30, 28, 0x000000u);
        box(3, 5, 29, 27, 0xffffffu);
        box(3, 5, 29, 9, 0x000080u);
        break;
    }
    return img;
}

// Only ids in this range get drawn artwork; any other id goes to the resource registry.
bool IsStandardId(ULONG_PTR id) { return id >= 32512 && id <= 32517; }

// Callers must hold Reg().lock, because `live` is shared by all threads.
IconObj* Register(IconObj* o)
{
    Reg().live.emplace(o, o);
    return o;
}

// Callers must hold Reg().lock. Returns null for any pointer that is not a registered icon, so
// stale or foreign handles are refused rather than dereferenced.
IconObj* LiveIcon(HICON h)
{
    auto& live = Reg().live;
    auto it = live.find(h);
    return it == live.end() ? nullptr : it->second;
}

} // namespace

std::shared_ptr<const Image> IconImage(HICON h)
{
    std::lock_guard g(Reg().lock);
    IconObj* o = LiveIcon(h);
    return o ? o->image : nullptr;
}

// The pixels are copied under the bitmap's own lock, and then every alpha is forced to 0xff.
bool BitmapImage(HBITMAP h, Image& out)
{
    const GdiObject* o = FromHandle(h);
    if (!o || o->kind != Kind::Bitmap || !o->bitmap)
        return false;
    std::lock_guard g(o->bitmap->lock);
    out.width = o->bitmap->width;
    out.height = o->bitmap->height;
    out.px = o->bitmap->px;
    for (auto& p : out.px)
        p |= 0xff000000u;
    return true;
}

bool PictureOf(UINT type, LPARAM handle, Image& out)
{
    if (type == 1) { // IMAGE_ICON
        const auto img = IconImage(reinterpret_cast<HICON>(handle));
        if (!img)
            return false;
        out = *img;
        return true;
    }
    return type == 0 && BitmapImage(reinterpret_cast<HBITMAP>(handle), out);
}

QImage ToQImage(const Image& img)
{
    // Any nonzero alpha becomes fully opaque, and alpha 0 becomes the all-zero (transparent)
    // pixel, whatever its colour bits were.
    QImage q(img.width, img.height, QImage::Format_ARGB32);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(q.scanLine(y));
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t p = img.px[static_cast<std::size_t>(y) * img.width + x];
            row[x] = (p >> 24) ? (p | 0xff000000u) : 0u;
        }
    }
    return q;
}

} // namespace qn::gdi

using qn::gdi::Image;

HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName)
{
    // Icons named by string are not supported, so null is returned for them.
    if (!IS_INTRESOURCE(lpIconName))
        return nullptr;
    const auto id = reinterpret_cast<ULONG_PTR>(lpIconName);
    auto& r = qn::gdi::Reg();
    // Standard ids with a null module are cached under a null table. They are drawn only once and
    // then always return the same handle.
    if (!hInstance && qn::gdi::IsStandardId(id)) {
        std::lock_guard g(r.lock);
        auto*& o = r.cache[{nullptr, id}];
        if (!o) {
            o = new qn::gdi::IconObj;
            o->image = std::make_shared<const Image>(qn::gdi::StandardIcon(id));
            qn::gdi::Register(o);
        }
        return o;
    }
    Image img;
    HINSTANCE table = nullptr;
    // `table` receives the module table that the resource came from, and it becomes part of the
    // cache key.
    if (!qn::gdi::LoadResourceImage(qn::gdi::LookupModule(hInstance), QN_RT_ICON, static_cast<UINT>(id), img, &table))
        return nullptr;
    const unsigned generation = qn::gdi::ResourceGeneration();
    std::lock_guard g(r.lock);
    // Only entries with a non-null table are erased, so the standard icons survive a generation
    // change.
    if (r.generation != generation) {
        // A table went away: its ids may now name another module's icons.
        // The old icons stay alive for the handles already given out.
        for (auto it = r.cache.begin(); it != r.cache.end();)
            it = it->first.first ? r.cache.erase(it) : std::next(it);
        r.generation = generation;
    }
    auto*& o = r.cache[{table, id}];
    if (!o) {
        o = new qn::gdi::IconObj;
        o->image = std::make_shared<const Image>(std::move(img));
        qn::gdi::Register(o);
    }
    return o;
}

BOOL DestroyIcon(HICON hIcon)
{
    auto& r = qn::gdi::Reg();
    std::lock_guard g(r.lock);
    qn::gdi::IconObj* o = qn::gdi::LiveIcon(hIcon);
    if (!o)
        return FALSE;
    // Shared icons (all that LoadIcon makes) are left alive, but the call still reports success.
    if (!o->shared) {
        r.live.erase(hIcon);
        delete o;
    }
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH hbrFlickerFreeDraw,
                UINT diFlags)
{
    qn::gdi::DcImpl* dc = qn::gdi::DcFromHandle(hdc);
    const auto img = qn::gdi::IconImage(hIcon);
    if (!dc || !img || !(diFlags & DI_NORMAL))
        return FALSE;
    // A zero size takes the system icon metric under DI_DEFAULTSIZE, and the image's own size
    // otherwise.
    if (cxWidth == 0)
        cxWidth = (diFlags & DI_DEFAULTSIZE) ? ::GetSystemMetrics(SM_CXICON) : img->width;
    if (cyWidth == 0)
        cyWidth = (diFlags & DI_DEFAULTSIZE) ? ::GetSystemMetrics(SM_CYICON) : img->height;
    // Logical coordinates are moved by the window and viewport origins only; with xLeft 10,
    // windowOrg.x 5 and viewportOrg.x 0, the icon is drawn at x = 5.
    const int x = xLeft - dc->st.windowOrg.x + dc->st.viewportOrg.x;
    const int y = yTop - dc->st.windowOrg.y + dc->st.viewportOrg.y;
    // The brush fills the whole destination rectangle before the icon is drawn, so transparent
    // pixels show the brush.
    if (hbrFlickerFreeDraw) {
        const qn::gdi::GdiObject* brush = qn::gdi::FromHandle(hbrFlickerFreeDraw);
        if (brush && brush->kind == qn::gdi::Kind::Brush)
            qn::gdi::FillRectBrush(*dc, RECT{x, y, x + cxWidth, y + cyWidth}, brush);
    }
    using qn::gdi::MaskedMode;
    // Both DI_NORMAL bits give a masked draw; the DI_MASK bit alone gives the mask only; anything
    // else gives the image only.
    const MaskedMode mode = (diFlags & DI_NORMAL) == DI_NORMAL ? MaskedMode::kMasked
                            : (diFlags & DI_MASK)              ? MaskedMode::kMaskOnly
                                                               : MaskedMode::kImageOnly;
    qn::gdi::DrawMasked(*dc, x, y, cxWidth, cyWidth, *img, mode);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon)
{
    return DrawIconEx(hDC, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo)
{
    const auto img = qn::gdi::IconImage(hIcon);
    if (!img || !piconinfo)
        return FALSE;
    // A transparent pixel becomes opaque black in the colour bitmap and white in the mask; an
    // opaque pixel keeps its colour and is black in the mask.
    std::vector<std::uint32_t> colour(img->px.size()), mask(img->px.size());
    for (std::size_t i = 0; i < img->px.size(); ++i) {
        const bool opaque = (img->px[i] >> 24) != 0;
        colour[i] = opaque ? img->px[i] : 0xff000000u;
        mask[i] = opaque ? 0xff000000u : 0xffffffffu;
    }
    auto make = [&](std::vector<std::uint32_t>&& px, bool mono) {
        qn::gdi::GdiObject* o = qn::gdi::NewObject(qn::gdi::Kind::Bitmap);
        o->bitmap = std::make_shared<qn::gdi::Surface>(img->width, img->height, mono);
        o->bitmap->px = std::move(px);
        return static_cast<HBITMAP>(o);
    };
    piconinfo->fIcon = TRUE;
    // The hotspot is always reported as the image centre, not the stored `hot` field: 16, 16 for a
    // 32 x 32 icon.
    piconinfo->xHotspot = static_cast<DWORD>(img->width / 2);
    piconinfo->yHotspot = static_cast<DWORD>(img->height / 2);
    // Each call makes two new bitmap objects.
    piconinfo->hbmColor = make(std::move(colour), false);
    piconinfo->hbmMask = make(std::move(mask), true);
    return TRUE;
}

// Unlike icons, bitmaps are not cached: each call makes a new GDI object from a fresh load.
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCTSTR lpBitmapName)
{
    if (!IS_INTRESOURCE(lpBitmapName))
        return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpBitmapName));
    Image img;
    if (!qn::gdi::LoadResourceImage(qn::gdi::LookupModule(hInstance), QN_RT_BITMAP, id, img))
        return nullptr;
    qn::gdi::GdiObject* o = qn::gdi::NewObject(qn::gdi::Kind::Bitmap);
    o->bitmap = std::make_shared<qn::gdi::Surface>(img.width, img.height);
    o->bitmap->px = std::move(img.px);
    return o;
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

// Window icons: kept per window, shown by the window system on top-level
// windows. The big icon is the one shown when both are set.
namespace {

// Each window has a pair (small, big) of handles; only the handles are stored, not their pixels.
struct WindowIcons {
    std::mutex lock;
    std::map<HWND, std::pair<HICON, HICON>> icons; // small, big
};

WindowIcons& Wi()
{
    static auto* w = new WindowIcons;
    return *w;
}

} // namespace

void qn::gui::ForgetIcons(HWND h)
{
    auto& w = Wi();
    std::lock_guard g(w.lock);
    w.icons.erase(h);
}

std::size_t qn::gui::IconRecords()
{
    auto& w = Wi();
    std::lock_guard g(w.lock);
    return w.icons.size();
}

// Returns the handle that was in the chosen slot before the call. The widget shows the big icon
// when one is set, and the small one otherwise.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    HICON old;
    HICON shown;
    {
        auto& w = Wi();
        std::lock_guard g(w.lock);
        auto& pair = w.icons[m_hWnd];
        HICON& slot = bBigIcon ? pair.second : pair.first;
        old = slot;
        slot = hIcon;
        shown = pair.second ? pair.second : pair.first;
    }
    // The pixels are fetched here, off the GUI thread. The lambda holds the shared image, so it
    // stays valid even if the icon is destroyed before the lambda runs.
    const auto img = qn::gdi::IconImage(shown);
    const HWND h = m_hWnd;
    qn::gui::RunOnGuiAsync([h, img] {
        // The window is looked up again on the GUI thread, because it may have been destroyed
        // since the post; a null image clears the icon.
        auto s = qn::gui::WndTable::Find(h);
        if (!s || !s->widget)
            return;
        s->widget->setWindowIcon(img ? QIcon(QPixmap::fromImage(qn::gdi::ToQImage(*img))) : QIcon());
    });
    return old;
}

// Returns null when nothing has been set for this window, or after ForgetIcons has dropped its
// record.
HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    auto& w = Wi();
    std::lock_guard g(w.lock);
    auto it = w.icons.find(m_hWnd);
    if (it == w.icons.end())
        return nullptr;
    return bBigIcon ? it->second.second : it->second.first;
}
