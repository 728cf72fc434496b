// System colours and metrics, cursors and the beep.
#include "qnmfcgui/gdiobj.h"
#include "qnmfcgui/winapi.h"

#include "gdiobject.h"
#include "guibridge.h"
#include "hostwidget.h"
#include "wndtable.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>

namespace {

// The classic desktop scheme, so drawn colours are the same everywhere.
const COLORREF kSysColors[] = {
    0xC8D0D4, // COLOR_SCROLLBAR
    0xA56E3A, // COLOR_BACKGROUND
    0x6A240A, // COLOR_ACTIVECAPTION
    0x808080, // COLOR_INACTIVECAPTION
    0xC8D0D4, // COLOR_MENU
    0xFFFFFF, // COLOR_WINDOW
    0x000000, // COLOR_WINDOWFRAME
    0x000000, // COLOR_MENUTEXT
    0x000000, // COLOR_WINDOWTEXT
    0xFFFFFF, // COLOR_CAPTIONTEXT
    0xC8D0D4, // COLOR_ACTIVEBORDER
    0xC8D0D4, // COLOR_INACTIVEBORDER
    0x808080, // COLOR_APPWORKSPACE
    0x6A240A, // COLOR_HIGHLIGHT
    0xFFFFFF, // COLOR_HIGHLIGHTTEXT
    0xC8D0D4, // COLOR_BTNFACE
    0x808080, // COLOR_BTNSHADOW
    0x808080, // COLOR_GRAYTEXT
    0x000000, // COLOR_BTNTEXT
    0xC8D0D4, // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF, // COLOR_BTNHIGHLIGHT
    0x404040, // COLOR_3DDKSHADOW
    0xC8D0D4, // COLOR_3DLIGHT
    0x000000, // COLOR_INFOTEXT
    0xE1FFFF, // COLOR_INFOBK
};
// Indexes outside the table give 0 from GetSysColor and null from GetSysColorBrush.
constexpr int kSysColorCount = static_cast<int>(sizeof(kSysColors) / sizeof(kSysColors[0]));

// An HCURSOR handed out by LoadCursor is the address of one of these objects.
struct CursorObj {
    Qt::CursorShape shape;
};

// Only GetCursor and SetCursor on the GUI thread touch it; on other threads both return null.
HCURSOR g_cursor = nullptr; // GUI thread only

Qt::CursorShape ShapeOfStandard(ULONG_PTR id)
{
    switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    // Any id not listed above shows as the arrow.
    default: return Qt::ArrowCursor;
    }
}

} // namespace

COLORREF GetSysColor(int nIndex) { return nIndex >= 0 && nIndex < kSysColorCount ? kSysColors[nIndex] : 0; }

HBRUSH GetSysColorBrush(int nIndex)
{
    // Process-wide like the stock objects, and never deleted.
    static std::mutex m;
    static HBRUSH brushes[kSysColorCount] = {};
    if (nIndex < 0 || nIndex >= kSysColorCount)
        return nullptr;
    std::lock_guard g(m);
    HBRUSH& b = brushes[nIndex];
    // Each index gets its brush once, on first request, marked stock. Later calls return the same
    // handle.
    if (!b) {
        qn::gdi::GdiObject* o = qn::gdi::NewObject(qn::gdi::Kind::Brush);
        o->stock = true;
        o->brush = {BS_SOLID, kSysColors[nIndex], 0};
        b = o;
    }
    return b;
}

int GetSystemMetrics(int nIndex)
{
    // Only the screen size is queried; the other metrics are fixed values, and unknown indexes
    // give 0.
    const SIZE s = qn::gui::ScreenSize();
    switch (nIndex) {
    case SM_CXSCREEN: return s.cx;
    case SM_CYSCREEN: return s.cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    default: return 0;
    }
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName)
{
    static std::mutex m;
    // The cursors live as long as the process; the map owns them.
    static std::map<std::pair<bool, ULONG_PTR>, std::unique_ptr<CursorObj>> cursors;
    // Only integer resource ids are accepted; named cursors give null.
    if (!IS_INTRESOURCE(lpCursorName))
        return nullptr;
    const auto id = reinterpret_cast<ULONG_PTR>(lpCursorName);
    // Resource cursors have no artwork of their own yet: they show as a
    // crosshair, distinct from the arrow.
    const bool standard = hInstance == nullptr;
    std::lock_guard g(m);
    // Cached per (standard, id), so repeated loads return the same handle. Every non-null instance
    // shares one entry per id.
    std::unique_ptr<CursorObj>& c = cursors[{standard, id}];
    if (!c)
        c.reset(new CursorObj{standard ? ShapeOfStandard(id) : Qt::CrossCursor});
    return reinterpret_cast<HCURSOR>(c.get());
}

// Nothing is freed, since the map in LoadCursor owns every cursor.
BOOL DestroyCursor(HCURSOR) { return TRUE; }

HCURSOR GetCursor() { return qn::gui::IsGuiThread() ? g_cursor : nullptr; }

HCURSOR SetCursor(HCURSOR hCursor)
{
    if (!qn::gui::IsGuiThread())
        return nullptr;
    HCURSOR old = g_cursor;
    g_cursor = hCursor;
    // Applies the cursor immediately and returns the previous one.
    qn::gui::ApplyCursor(hCursor);
    return old;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint || !qn::gui::IsGuiThread())
        return FALSE;
    const QPoint p = QCursor::pos();
    *lpPoint = {p.x(), p.y()};
    return TRUE;
}

BOOL MessageBeep(UINT)
{
    // The beep is queued to the GUI thread, so the call returns at once from any thread.
    qn::gui::RunOnGuiAsync([] { QApplication::beep(); });
    return TRUE;
}

namespace qn::gui {

void ApplyCursor(HCURSOR c)
{
    // The cursor goes to the capturing window, or else to the window the mouse last moved over.
    // Without a table entry or a widget, nothing changes.
    HWND target = ::GetCapture();
    if (!target)
        target = HostWidget::LastMouseWindow();
    auto s = WndTable::Find(target);
    if (!s || !s->widget)
        return;
    const auto* obj = reinterpret_cast<const CursorObj*>(c);
    if (obj)
        s->widget->setCursor(QCursor(obj->shape));
    else
        s->widget->setCursor(QCursor(Qt::BlankCursor));
}

} // namespace qn::gui
