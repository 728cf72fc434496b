// The objects behind GDI handles and device-context handles. Private.
// A handle is the address of one of these; live handles are registered, so
// a stale or foreign handle is refused instead of dereferenced.
#pragma once

#include "fonts.h"
#include "surface.h"
#include "qnmfcgui/gditypes.h"

#include <memory>
#include <vector>

namespace qn::gdi {

enum class Kind { Pen = 1, Brush, Font, Bitmap, Region };

struct GdiObject : QnGdiHandle__ {
    Kind kind = Kind::Pen;
    bool stock = false;
    LOGPEN pen{};
    LOGBRUSH brush{};
    LOGFONT font{};
    std::shared_ptr<Surface> bitmap;
    RECT region{}; // a rectangular region; that is all the system asks of regions
};

// Creates and registers an object; the caller owns it until DeleteObject.
GdiObject* NewObject(Kind kind);
// Null for a handle that is not a live object.
GdiObject* FromHandle(HGDIOBJ h);
// Refuses stock objects and unknown handles.
bool DeleteObject(HGDIOBJ h);
GdiObject* StockObject(int index);
std::shared_ptr<const RealFont> FontOf(const GdiObject* font);

struct DcState {
    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
    GdiObject* font = nullptr;
    GdiObject* bitmap = nullptr;
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColor = 0xFFFFFFu;
    COLORREF textColor = 0;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    POINT current{0, 0};
    UINT textAlign = 0;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    bool hasUserClip = false;
    RECT userClip{}; // device coordinates
};

enum class DcKind { Window, Memory, Screen };

// One device context. Used by one thread at a time (as a GDI DC is); the
// surface it draws into has its own lock, so DCs of different threads may
// draw into the same window.
struct DcImpl : HDC__ {
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    std::shared_ptr<Surface> surface;
    bool hasBaseClip = false; // the paint clip of BeginPaint
    RECT baseClip{};
    DcState st;
    std::vector<DcState> saved;
    int printerDpi = 0;       // a printer DC's resolution (print.cpp); 0 for others
    bool smoothText = false;  // text smoothed whatever the font asks (menu items, menu.cpp)
    // SetBoundsRect: what the primitives touch is gathered here while on, in
    // device coordinates; empty while left >= right.
    bool boundsOn = false;
    RECT bounds{};
};

// Drop the FromHandle wrappers of a handle that is being deleted.
void ForgetGdiWrappers(HGDIOBJ h);
void ForgetDcWrapper(HDC h);

DcImpl* NewDc(DcKind kind, std::shared_ptr<Surface> surface, HWND hwnd);
// GetDeviceCaps of a printer DC (print.cpp).
int PrinterDeviceCaps(const DcImpl& dc, int nIndex);
DcImpl* DcFromHandle(HDC h);
void DeleteDc(HDC h);

} // namespace qn::gdi
