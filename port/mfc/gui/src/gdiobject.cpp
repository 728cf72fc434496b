/*
 * Keeps the objects behind GDI and device-context handles: a handle is the object's own address,
 * and each object or DC that is handed out is recorded in a set guarded by one mutex. FromHandle
 * and DcFromHandle answer null for any address not in those sets. The stock objects are built
 * once, the first time StockObject is called, and registered like the others, but DeleteObject
 * refuses them. New DCs start out selecting stock objects.
 */
#include "gdiobject.h"

#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace qn::gdi {

namespace {

std::mutex& RegistryLock()
{
    static std::mutex m;
    return m;
}
std::unordered_set<const void*>& Live()
{
    static std::unordered_set<const void*> s;
    return s;
}
std::unordered_set<const void*>& LiveDcs()
{
    static std::unordered_set<const void*> s;
    return s;
}

// Builds an unregistered object, or returns null for an index with no stock object; StockObject
// registers what comes back.
GdiObject* MakeStock(int index)
{
    auto* o = new GdiObject;
    o->stock = true;
    auto brush = [&](UINT style, COLORREF c) {
        o->kind = Kind::Brush;
        o->brush = {style, c, 0};
    };
    auto pen = [&](UINT style, COLORREF c) {
        o->kind = Kind::Pen;
        o->pen = {style, {1, 0}, c};
    };
    auto font = [&](LONG height, LONG weight, const char* face, BYTE pitch) {
        o->kind = Kind::Font;
        o->font.lfHeight = height;
        o->font.lfWeight = weight;
        o->font.lfPitchAndFamily = pitch;
        std::snprintf(o->font.lfFaceName, LF_FACESIZE, "%s", face);
    };
    switch (index) {
    case WHITE_BRUSH: brush(BS_SOLID, 0xFFFFFF); break;
    case LTGRAY_BRUSH: brush(BS_SOLID, 0xC0C0C0); break;
    case GRAY_BRUSH: brush(BS_SOLID, 0x808080); break;
    case DKGRAY_BRUSH: brush(BS_SOLID, 0x404040); break;
    case BLACK_BRUSH: brush(BS_SOLID, 0); break;
    case NULL_BRUSH: brush(BS_NULL, 0); break;
    case WHITE_PEN: pen(PS_SOLID, 0xFFFFFF); break;
    case BLACK_PEN: pen(PS_SOLID, 0); break;
    case NULL_PEN: pen(PS_NULL, 0); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: font(13, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN); break;
    case ANSI_VAR_FONT: font(13, FW_NORMAL, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: font(16, FW_BOLD, "System", VARIABLE_PITCH | FF_SWISS); break;
    case DEFAULT_GUI_FONT: font(-11, FW_NORMAL, "MS Shell Dlg", VARIABLE_PITCH | FF_SWISS); break;
    case 1000: // the default 1 by 1 monochrome bitmap of a memory DC
        o->kind = Kind::Bitmap;
        o->bitmap = std::make_shared<Surface>(1, 1, true, 0xff000000u);
        break;
    default: delete o; return nullptr;
    }
    return o;
}

} // namespace

GdiObject* NewObject(Kind kind)
{
    auto* o = new GdiObject;
    o->kind = kind;
    std::lock_guard g(RegistryLock());
    Live().insert(o);
    return o;
}

GdiObject* StockObject(int index)
{
    // Sized 1001 so that index 1000 fits; indexes 18 to 999, and the gaps inside 0 to 17, stay
    // null.
    static GdiObject* table[1001] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard g(RegistryLock());
        for (int i = 0; i <= 17; ++i)
            if ((table[i] = MakeStock(i)))
                Live().insert(table[i]);
        table[1000] = MakeStock(1000);
        Live().insert(table[1000]);
    });
    if (index < 0 || index > 1000)
        return nullptr;
    return table[index];
}

GdiObject* FromHandle(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    // Builds and registers the stock objects before the lookup, so a stock handle is found even if
    // none was asked for yet. This call must come before taking the lock, because the one-time
    // setup takes the same mutex.
    StockObject(0);
    std::lock_guard g(RegistryLock());
    return Live().count(h) ? static_cast<GdiObject*>(h) : nullptr;
}

bool DeleteObject(HGDIOBJ h)
{
    GdiObject* o = FromHandle(h);
    if (!o || o->stock)
        return false;
    {
        std::lock_guard g(RegistryLock());
        // The handle leaves the registry before the object is freed, so a later FromHandle on it
        // answers null.
        Live().erase(o);
    }
    ForgetGdiWrappers(h);
    delete o;
    return true;
}

std::shared_ptr<const RealFont> FontOf(const GdiObject* font)
{
    // A null font falls back to the stock SYSTEM_FONT object.
    if (!font)
        font = StockObject(SYSTEM_FONT);
    return RealFont::Get(font->font);
}

DcImpl* NewDc(DcKind kind, std::shared_ptr<Surface> surface, HWND hwnd)
{
    auto* dc = new DcImpl;
    dc->kind = kind;
    dc->hwnd = hwnd;
    dc->surface = std::move(surface);
    dc->st.pen = StockObject(BLACK_PEN);
    dc->st.brush = StockObject(WHITE_BRUSH);
    dc->st.font = StockObject(SYSTEM_FONT);
    if (kind == DcKind::Memory) {
        dc->st.bitmap = StockObject(1000);
        // A memory DC ignores the surface passed in and draws into the stock 1 by 1 bitmap until
        // another bitmap is selected.
        dc->surface = dc->st.bitmap->bitmap;
    }
    std::lock_guard g(RegistryLock());
    LiveDcs().insert(dc);
    return dc;
}

DcImpl* DcFromHandle(HDC h)
{
    if (!h)
        return nullptr;
    std::lock_guard g(RegistryLock());
    return LiveDcs().count(h) ? static_cast<DcImpl*>(h) : nullptr;
}

void DeleteDc(HDC h)
{
    DcImpl* dc = DcFromHandle(h);
    if (!dc)
        return;
    {
        std::lock_guard g(RegistryLock());
        // As with DeleteObject, the DC is unregistered first and then freed.
        LiveDcs().erase(dc);
    }
    ForgetDcWrapper(h);
    delete dc;
}

} // namespace qn::gdi
