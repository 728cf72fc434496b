/*
 * Implements device contexts for a GDI-style drawing layer over in-memory surfaces. The
 * Win32-style free functions (GetDC, BeginPaint, CreateCompatibleDC, SelectObject and the colour
 * setters) create, look up and delete DcImpl records by handle. CDC wraps such a handle and
 * resolves it through Impl on every call, so a CDC with no live handle makes each method return
 * its failure value. Drawing methods map logical to device coordinates by the window and viewport
 * origins, then hand the device coordinates to the qn::gdi raster routines. Selected objects,
 * colours, modes, origins, current position and user clip live in dc->st, which SaveDC and
 * RestoreDC stack. CPaintDC, CClientDC and CWindowDC get a DC when constructed and give it back
 * when destroyed.
 */
#include "qnmfcgui/dc.h"

#include "dib.h"
#include "gdiobject.h"
#include "guibridge.h"
#include "raster.h"
#include "wndtable.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/wnd.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using qn::gdi::DcImpl;
using qn::gdi::GdiObject;
using qn::gdi::Kind;

// Run-time class information for the DC classes; only CDC is dynamically creatable, the three
// window DC classes are only dynamic.
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// The screen DC draws into a surface nobody shows; it is there for
// measuring and for code that asks for "the screen".
std::shared_ptr<qn::gdi::Surface> ScreenSurface()
{
    // Made once on first use, with thread-safe static initialisation, and then shared by every
    // screen DC, so anything drawn through one screen DC is visible to the others.
    static auto s = std::make_shared<qn::gdi::Surface>(1, 1, false, 0xffffffffu);
    return s;
}

DcImpl* Impl(HDC h) { return qn::gdi::DcFromHandle(h); }

// Saturates: a coordinate near the ends of the int range with an origin
// moved stays at that end rather than overflowing.
POINT ToDevice(const DcImpl& dc, int x, int y)
{
    // Sums are formed in long long so the origin offsets cannot overflow before clamping: x =
    // INT_MAX with windowOrg.x = -10 and viewportOrg.x = 0 gives INT_MAX + 10, which clamps to
    // INT_MAX.
    auto fit = [](long long v) {
        return static_cast<LONG>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return {fit(static_cast<long long>(x) - dc.st.windowOrg.x + dc.st.viewportOrg.x),
            fit(static_cast<long long>(y) - dc.st.windowOrg.y + dc.st.viewportOrg.y)};
}

// Maps the two corners separately; the rectangle is not normalised, so an inverted logical
// rectangle stays inverted in device space.
RECT ToDevice(const DcImpl& dc, const RECT& r)
{
    const POINT a = ToDevice(dc, r.left, r.top), b = ToDevice(dc, r.right, r.bottom);
    return {a.x, a.y, b.x, b.y};
}

// A negative count gives an empty vector and the loop does not run, so callers get no points
// rather than an out-of-range size.
std::vector<POINT> ToDevice(const DcImpl& dc, const POINT* pts, int n)
{
    std::vector<POINT> out(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = ToDevice(dc, pts[i].x, pts[i].y);
    return out;
}

// Wrappers handed out by FromHandle, one per handle, written only when
// made, never owning the DC; a wrapper goes when its DC is deleted.
std::mutex& WrapperLock()
{
    static std::mutex m;
    return m;
}
std::map<HDC, std::unique_ptr<CDC>>& Wrappers()
{
    static std::map<HDC, std::unique_ptr<CDC>> w;
    return w;
}

// operator[] inserts an empty slot for a new handle, which is then filled under the same lock, so
// two threads asking for one handle get the same wrapper.
CDC* DcWrapper(HDC h)
{
    std::lock_guard g(WrapperLock());
    // The reference stays valid after the lock is released because std::map nodes do not move on
    // later inserts; only ForgetDcWrapper erases them.
    auto& w = Wrappers()[h];
    if (!w) {
        w = std::make_unique<CDC>();
        w->m_hDC = h;
        w->m_hAttribDC = h;
    }
    return w.get();
}

// Returns the object that was selected before in the same slot, or null when nothing changed:
// region objects are refused here and are handled through SelectClipRgn.
GdiObject* Select(DcImpl& dc, GdiObject* o)
{
    if (!o)
        return nullptr;
    GdiObject* old = nullptr;
    switch (o->kind) {
    case Kind::Pen: old = dc.st.pen; dc.st.pen = o; break;
    case Kind::Brush: old = dc.st.brush; dc.st.brush = o; break;
    case Kind::Font: old = dc.st.font; dc.st.font = o; break;
    // Selecting a bitmap also points the DC's surface at the bitmap's pixels, so later drawing on
    // a memory DC lands in that bitmap; window and screen DCs keep their surface and refuse
    // bitmaps.
    case Kind::Bitmap:
        if (dc.kind != qn::gdi::DcKind::Memory)
            return nullptr;
        old = dc.st.bitmap;
        dc.st.bitmap = o;
        dc.surface = o->bitmap;
        break;
    case Kind::Region: return nullptr;
    }
    return old;
}

// Splits text into the lines DrawText shows.
std::vector<std::string> LayoutLines(const std::string& text, UINT fmt, int width,
                                     const qn::gdi::RealFont& font)
{
    // First pass splits the text into paragraphs; with DT_SINGLELINE all CR and LF characters are
    // removed and everything becomes one paragraph.
    std::vector<std::string> paragraphs;
    if (fmt & DT_SINGLELINE) {
        std::string one;
        for (char c : text)
            if (c != '\r' && c != '\n')
                one += c;
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A CR directly followed by LF is skipped so the LF alone ends the paragraph: "a\r\nb"
            // gives "a" and "b", while a lone CR or LF also breaks; text ending in a newline
            // yields a final empty paragraph.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            if (text[i] == '\n' || text[i] == '\r') {
                paragraphs.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        paragraphs.push_back(cur);
    }
    // Without DT_WORDBREAK each paragraph is one line, however wide.
    if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE))
        return paragraphs;
    std::vector<std::string> lines;
    for (const std::string& p : paragraphs) {
        std::string line;
        std::size_t i = 0;
        // Greedy wrap: words are added while the joined line fits the rectangle width; a word that
        // alone is wider than the width still gets a line to itself because the check needs a
        // non-empty line.
        while (i < p.size()) {
            std::size_t j = i;
            while (j < p.size() && p[j] != ' ')
                ++j;
            const std::string word = p.substr(i, j - i);
            // Runs of spaces collapse to one joining space, and leading spaces yield an empty
            // first word that leaves the line empty, so they vanish. With width 50, if "ab cd"
            // measures 60, the lines are "ab" and "cd".
            const std::string trial = line.empty() ? word : line + " " + word;
            if (!line.empty() && font.TextWidth(trial.data(), static_cast<int>(trial.size())) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = trial;
            }
            i = j;
            while (i < p.size() && p[i] == ' ')
                ++i;
        }
        // Every paragraph pushes its last line, so an empty paragraph still produces one empty
        // line and keeps blank lines in the output.
        lines.push_back(line);
    }
    return lines;
}

// Removes mnemonic markers: a single ampersand is dropped and a doubled one becomes one literal
// ampersand, so "Save &As && Exit" becomes "Save As & Exit"; a trailing lone ampersand is dropped.
std::string StripPrefixes(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&')
                out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

} // namespace

// ---- handles -------------------------------------------------------------

void qn::gdi::ForgetDcWrapper(HDC h)
{
    // Holds the wrapper until the lock is released, so the CDC destructor runs outside
    // WrapperLock.
    std::unique_ptr<CDC> gone;
    {
        std::lock_guard g(WrapperLock());
        auto it = Wrappers().find(h);
        if (it == Wrappers().end())
            return;
        // The wrapper never owns its DC: detach before it is destroyed.
        it->second->Detach();
        gone = std::move(it->second);
        Wrappers().erase(it);
    }
}

// A null window gives a screen DC on the shared surface; a window unknown to WndTable gives null,
// and a known one gets a window DC on that window's surface.
HDC GetDC(HWND hWnd)
{
    if (!hWnd)
        return qn::gdi::NewDc(qn::gdi::DcKind::Screen, ScreenSurface(), nullptr);
    auto s = qn::gui::WndTable::Find(hWnd);
    if (!s)
        return nullptr;
    return qn::gdi::NewDc(qn::gdi::DcKind::Window, s->surface, hWnd);
}

// Same as GetDC here: a window DC draws into the same surface with the same origin as a client DC.
HDC GetWindowDC(HWND hWnd) { return GetDC(hWnd); }

// Memory DCs are refused and returning 0 leaves them alive; they must be freed with DeleteDC.
int ReleaseDC(HWND, HDC hDC)
{
    DcImpl* dc = Impl(hDC);
    if (!dc || dc->kind == qn::gdi::DcKind::Memory)
        return 0;
    qn::gdi::DeleteDc(hDC);
    return 1;
}

// Takes the pending invalid rectangle and erase request and clears both under the window-table
// lock, so invalidations arriving during painting start a fresh update area.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    auto s = qn::gui::WndTable::Find(hWnd);
    if (!s || !lpPaint)
        return nullptr;
    // With nothing invalid, rc stays all zero and becomes the base clip, so GetClipBox reports an
    // empty box for this paint.
    RECT rc{};
    bool erase;
    {
        std::lock_guard g(qn::gui::WndTable::Lock());
        if (s->hasInvalid)
            rc = s->invalid;
        erase = s->erase;
        s->hasInvalid = false;
        s->erase = false;
    }
    // Created after the table lock is released, so the WM_ERASEBKGND handler below runs without
    // that lock held.
    DcImpl* dc = qn::gdi::NewDc(qn::gdi::DcKind::Window, s->surface, hWnd);
    dc->hasBaseClip = true;
    dc->baseClip = rc;
    std::memset(lpPaint, 0, sizeof(PAINTSTRUCT));
    lpPaint->hdc = dc;
    lpPaint->rcPaint = rc;
    lpPaint->fErase = FALSE;
    // A nonzero reply means the handler erased the background, leaving fErase FALSE; a zero reply
    // sets fErase TRUE so the painter knows to erase it.
    if (erase)
        lpPaint->fErase = ::SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<HDC>(dc)), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint)
{
    if (!lpPaint)
        return FALSE;
    // The DC made by BeginPaint is deleted here, so the handle in the PAINTSTRUCT must not be used
    // afterwards.
    qn::gdi::DeleteDc(lpPaint->hdc);
    return TRUE;
}

// The reference DC is ignored; the new memory DC has no surface until a bitmap is selected into
// it.
HDC CreateCompatibleDC(HDC) { return qn::gdi::NewDc(qn::gdi::DcKind::Memory, nullptr, nullptr); }

BOOL DeleteDC(HDC hdc)
{
    if (!Impl(hdc))
        return FALSE;
    qn::gdi::DeleteDc(hdc);
    return TRUE;
}

// Both handles must resolve; the result is the previously selected object of the same kind, or
// null when nothing was selected.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    DcImpl* dc = Impl(hdc);
    GdiObject* o = qn::gdi::FromHandle(h);
    return dc && o ? Select(*dc, o) : nullptr;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DcImpl* dc = Impl(hdc);
    if (!dc)
        return CLR_INVALID;
    // Swapping stores the new colour and leaves the old one in the parameter, which is then
    // returned; SetBkColor and SetBkMode below use the same pattern.
    std::swap(dc->st.textColor, color);
    return color;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DcImpl* dc = Impl(hdc);
    if (!dc)
        return CLR_INVALID;
    std::swap(dc->st.bkColor, color);
    return color;
}

int SetBkMode(HDC hdc, int mode)
{
    DcImpl* dc = Impl(hdc);
    // Any mode other than OPAQUE or TRANSPARENT is refused with 0 and leaves the DC unchanged.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    std::swap(dc->st.bkMode, mode);
    return mode;
}

// ---- CDC -----------------------------------------------------------------

CDC::~CDC()
{
    // Only DCs this object created are deleted; attached handles and FromHandle wrappers are left
    // alone.
    if (m_hDC && m_bOwned)
        ReleaseOwnedDC();
}

void CDC::ReleaseOwnedDC() { DeleteDC(); }

// Refuses to replace an existing handle; the attached handle is used for both drawing and
// attribute queries.
BOOL CDC::Attach(HDC hDC)
{
    if (!hDC || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

// Clears the ownership flag as well, so the destructor will not delete a handle that has been
// given away.
HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_bOwned = false;
    return h;
}

CDC* CDC::FromHandle(HDC hDC) { return hDC ? DcWrapper(hDC) : nullptr; }

// Marked as owned even if creation fails; the destructor also checks m_hDC, so a failed create
// deletes nothing.
BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    if (m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = ::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr);
    m_bOwned = true;
    return m_hDC != nullptr;
}

// Detaches first so this object never holds a handle that the global DeleteDC has already freed.
BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

// Pushes a copy of the whole state and returns its 1-based level, which RestoreDC accepts.
int CDC::SaveDC()
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    // A negative argument counts back from the newest save: with 3 saves, -1 gives level 3 and -3
    // gives level 1. Zero or a level past the depth fails.
    const int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > depth)
        return FALSE;
    // The chosen state is restored and it and every newer save are dropped: restoring level 2 of 3
    // leaves one save on the stack.
    dc->st = dc->saved[static_cast<std::size_t>(level - 1)];
    dc->saved.resize(static_cast<std::size_t>(level - 1));
    // The surface is not part of the saved state, so a memory DC must be pointed back at the
    // bitmap the restored state selects.
    if (dc->kind == qn::gdi::DcKind::Memory && dc->st.bitmap)
        dc->surface = dc->st.bitmap->bitmap;
    return TRUE;
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    DcImpl* dc = Impl(m_hDC);
    GdiObject* o = qn::gdi::StockObject(nIndex);
    // Returns the wrapper for the object that was replaced, or null if the DC, the stock object or
    // the index is refused.
    if (!dc || !o || nIndex > 17)
        return nullptr;
    return CGdiObject::FromHandle(Select(*dc, o));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
// Each typed overload goes through the handle-based SelectObject and casts the wrapper of the
// previous object back to the requested type.
CPen* CDC::SelectObject(CPen* pPen)
{
    return pPen ? static_cast<CPen*>(CGdiObject::FromHandle(SelectObject(pPen->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return pBrush ? static_cast<CBrush*>(CGdiObject::FromHandle(SelectObject(pBrush->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* pFont)
{
    return pFont ? static_cast<CFont*>(CGdiObject::FromHandle(SelectObject(pFont->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return pBitmap ? static_cast<CBitmap*>(CGdiObject::FromHandle(SelectObject(pBitmap->m_hObject))) : nullptr;
}

// A null region removes the user clip and reports success; clip regions are stored in the state,
// so SaveDC and RestoreDC cover them.
int CDC::SelectClipRgn(CRgn* pRgn)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return 0;
    if (!pRgn) {
        dc->st.hasUserClip = false;
        return 2;
    }
    const GdiObject* o = qn::gdi::FromHandle(pRgn->m_hObject);
    if (!o)
        return 0;
    // Region coordinates are device coordinates, as in GDI.
    dc->st.hasUserClip = true;
    dc->st.userClip = o->region;
    return 2;
}

int CDC::SelectObject(CRgn* pRgn) { return SelectClipRgn(pRgn); }

CPen* CDC::GetCurrentPen() const
{
    DcImpl* dc = Impl(m_hDC);
    return dc ? static_cast<CPen*>(CGdiObject::FromHandle(dc->st.pen)) : nullptr;
}
CBrush* CDC::GetCurrentBrush() const
{
    DcImpl* dc = Impl(m_hDC);
    return dc ? static_cast<CBrush*>(CGdiObject::FromHandle(dc->st.brush)) : nullptr;
}
CFont* CDC::GetCurrentFont() const
{
    DcImpl* dc = Impl(m_hDC);
    return dc ? static_cast<CFont*>(CGdiObject::FromHandle(dc->st.font)) : nullptr;
}
CBitmap* CDC::GetCurrentBitmap() const
{
    DcImpl* dc = Impl(m_hDC);
    return dc ? static_cast<CBitmap*>(CGdiObject::FromHandle(dc->st.bitmap)) : nullptr;
}

// Generates setters that store any value unchecked and return the previous one, or 0 when the CDC
// has no live DC.
#define QN_DC_SETTER(Name, field, Type)            \
    Type CDC::Name(Type v)                         \
    {                                              \
        DcImpl* dc = Impl(m_hDC);                  \
        if (!dc)                                   \
            return 0;                              \
        std::swap(dc->st.field, v);                \
        return v;                                  \
    }

QN_DC_SETTER(SetPolyFillMode, polyFillMode, int)
QN_DC_SETTER(SetStretchBltMode, stretchMode, int)
QN_DC_SETTER(SetArcDirection, arcDirection, int)
QN_DC_SETTER(SetTextAlign, textAlign, UINT)

int CDC::SetROP2(int nDrawMode)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || nDrawMode < R2_BLACK || nDrawMode > R2_WHITE)
        return 0;
    std::swap(dc->st.rop2, nDrawMode);
    return nDrawMode;
}

int CDC::GetROP2() const { return Impl(m_hDC) ? Impl(m_hDC)->st.rop2 : 0; }
int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
int CDC::GetBkMode() const { return Impl(m_hDC) ? Impl(m_hDC)->st.bkMode : 0; }
COLORREF CDC::SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
COLORREF CDC::GetBkColor() const { return Impl(m_hDC) ? Impl(m_hDC)->st.bkColor : CLR_INVALID; }
COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
COLORREF CDC::GetTextColor() const { return Impl(m_hDC) ? Impl(m_hDC)->st.textColor : CLR_INVALID; }
UINT CDC::GetTextAlign() const { return Impl(m_hDC) ? Impl(m_hDC)->st.textAlign : 0; }

// Only MM_TEXT is accepted, which is why coordinate mapping here is a plain offset with no
// scaling.
int CDC::SetMapMode(int nMapMode)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || nMapMode != MM_TEXT)
        return 0;
    std::swap(dc->st.mapMode, nMapMode);
    return nMapMode;
}

int CDC::GetMapMode() const { return Impl(m_hDC) ? Impl(m_hDC)->st.mapMode : 0; }

// The new origin takes effect for later calls only; already drawn pixels are not moved.
CPoint CDC::SetWindowOrg(int x, int y)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return CPoint(0, 0);
    const CPoint old(dc->st.windowOrg);
    dc->st.windowOrg = {x, y};
    return old;
}

CPoint CDC::GetWindowOrg() const { return Impl(m_hDC) ? CPoint(Impl(m_hDC)->st.windowOrg) : CPoint(0, 0); }

CPoint CDC::SetViewportOrg(int x, int y)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return CPoint(0, 0);
    const CPoint old(dc->st.viewportOrg);
    dc->st.viewportOrg = {x, y};
    return old;
}

CPoint CDC::GetViewportOrg() const { return Impl(m_hDC) ? CPoint(Impl(m_hDC)->st.viewportOrg) : CPoint(0, 0); }

// Offsets are added to the current origin read back through the getter, and the old origin is
// returned.
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    const CPoint o = GetViewportOrg();
    return SetViewportOrg(o.x + nWidth, o.y + nHeight);
}

CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight)
{
    const CPoint o = GetWindowOrg();
    return SetWindowOrg(o.x + nWidth, o.y + nHeight);
}

// Inverse of ToDevice: device = logical - windowOrg + viewportOrg, so logical = device + windowOrg
// - viewportOrg; this direction is not clamped.
void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return;
    for (int i = 0; i < nCount; ++i) {
        lpPoints[i].x += dc->st.windowOrg.x - dc->st.viewportOrg.x;
        lpPoints[i].y += dc->st.windowOrg.y - dc->st.viewportOrg.y;
    }
}

// Treats the RECT as two consecutive POINTs, top-left then bottom-right, as the RECT layout
// allows.
void CDC::DPtoLP(LPRECT lpRect) const { DPtoLP(reinterpret_cast<LPPOINT>(lpRect), 2); }

void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return;
    for (int i = 0; i < nCount; ++i)
        lpPoints[i] = ToDevice(*dc, lpPoints[i].x, lpPoints[i].y);
}

void CDC::LPtoDP(LPRECT lpRect) const { LPtoDP(reinterpret_cast<LPPOINT>(lpRect), 2); }

// The logical rectangle is mapped to device space and intersected with any existing user clip; the
// result is stored even when empty, so later drawing is clipped away entirely.
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return 0;
    RECT r = ToDevice(*dc, RECT{x1, y1, x2, y2});
    if (dc->st.hasUserClip) {
        const RECT& c = dc->st.userClip;
        r = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
             std::min(r.bottom, c.bottom)};
    }
    dc->st.hasUserClip = true;
    dc->st.userClip = r;
    // Returns 2 when the new clip has area and 1 when it is empty; the BeginPaint base clip is not
    // included here.
    return (r.right > r.left && r.bottom > r.top) ? 2 : 1;
}

int CDC::IntersectClipRect(LPCRECT lpRect)
{
    return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

// The box is the surface bounds intersected with the base clip and the user clip, computed in
// device space and then converted to logical coordinates for the caller.
int CDC::GetClipBox(LPRECT lpRect) const
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpRect)
        return 0;
    RECT r;
    {
        // Surface size is read under the surface lock since another thread may be resizing or
        // drawing into the same surface.
        std::lock_guard g(dc->surface->lock);
        r = {0, 0, dc->surface->width, dc->surface->height};
    }
    auto clip = [&](const RECT& c) {
        r = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
             std::min(r.bottom, c.bottom)};
    };
    if (dc->hasBaseClip)
        clip(dc->baseClip);
    if (dc->st.hasUserClip)
        clip(dc->st.userClip);
    *lpRect = r;
    DPtoLP(lpRect);
    return (r.right > r.left && r.bottom > r.top) ? 2 : 1;
}

// The current position is kept in logical coordinates and only mapped when something is drawn.
CPoint CDC::MoveTo(int x, int y)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return CPoint(0, 0);
    const CPoint old(dc->st.current);
    dc->st.current = {x, y};
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    // Both ends are mapped at draw time, so an origin change between MoveTo and LineTo moves the
    // start point too.
    const POINT pts[2] = {ToDevice(*dc, dc->st.current.x, dc->st.current.y), ToDevice(*dc, x, y)};
    qn::gdi::Polyline(*dc, pts, 2, false);
    dc->st.current = {x, y};
    return TRUE;
}

CPoint CDC::GetCurrentPosition() const { return Impl(m_hDC) ? CPoint(Impl(m_hDC)->st.current) : CPoint(0, 0); }

BOOL CDC::Polyline(const POINT* lpPoints, int nCount)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpPoints || nCount < 2)
        return FALSE;
    const auto pts = ToDevice(*dc, lpPoints, nCount);
    qn::gdi::Polyline(*dc, pts.data(), nCount, false);
    return TRUE;
}

// Fills the interior first and then strokes the closed outline over it, so the pen is drawn on top
// of the brush.
BOOL CDC::Polygon(const POINT* lpPoints, int nCount)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpPoints || nCount < 2)
        return FALSE;
    const auto pts = ToDevice(*dc, lpPoints, nCount);
    qn::gdi::FillPolygon(*dc, pts.data(), nCount);
    qn::gdi::Polyline(*dc, pts.data(), nCount, true);
    return TRUE;
}

BOOL CDC::PolyBezier(const POINT* lpPoints, int nCount)
{
    DcImpl* dc = Impl(m_hDC);
    // A Bezier run needs one start point plus three points per segment: 4, 7, 10 and so on.
    if (!dc || !lpPoints || nCount < 4 || (nCount - 1) % 3 != 0)
        return FALSE;
    const auto pts = ToDevice(*dc, lpPoints, nCount);
    auto flat = qn::gdi::FlattenBezier(pts.data(), nCount);
    // Like a polyline, the curve leaves its end pixel out, so a curve drawn
    // in an inverting mode twice restores every pixel.
    if (flat.size() >= 2)
        qn::gdi::Polyline(*dc, flat.data(), static_cast<int>(flat.size()), false);
    return TRUE;
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    qn::gdi::Rectangle(*dc, ToDevice(*dc, RECT{x1, y1, x2, y2}));
    return TRUE;
}

BOOL CDC::Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }

// Passing true asks the shared ellipse routine to fill as well as outline.
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    qn::gdi::EllipseShape(*dc, ToDevice(*dc, RECT{x1, y1, x2, y2}), true);
    return TRUE;
}

BOOL CDC::Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }

BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    // Arc and Pie share ArcShape and differ only in the last argument, 0 here and 1 in Pie.
    qn::gdi::ArcShape(*dc, ToDevice(*dc, RECT{x1, y1, x2, y2}), ToDevice(*dc, x3, y3), ToDevice(*dc, x4, y4), 0);
    return TRUE;
}

BOOL CDC::Arc(LPCRECT r, POINT s, POINT e) { return Arc(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y); }

BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    qn::gdi::ArcShape(*dc, ToDevice(*dc, RECT{x1, y1, x2, y2}), ToDevice(*dc, x3, y3), ToDevice(*dc, x4, y4), 1);
    return TRUE;
}

BOOL CDC::Pie(LPCRECT r, POINT s, POINT e) { return Pie(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y); }

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpRect || !pBrush)
        return;
    qn::gdi::FillRectBrush(*dc, ToDevice(*dc, *lpRect), qn::gdi::FromHandle(pBrush->m_hObject));
}

// Sets the background colour as a side effect, as the MFC version does; callers such as DrawEdge
// restore it afterwards.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpRect)
        return;
    dc->st.bkColor = clr;
    // A brush object built on the stack for this single fill; it is not registered as a handle.
    GdiObject solid;
    solid.kind = Kind::Brush;
    solid.brush = {BS_SOLID, clr, 0};
    qn::gdi::FillRectBrush(*dc, ToDevice(*dc, *lpRect), &solid);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpRect || !pBrush)
        return;
    qn::gdi::FrameRectBrush(*dc, ToDevice(*dc, *lpRect), qn::gdi::FromHandle(pBrush->m_hObject));
}

void CDC::InvertRect(LPCRECT lpRect)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpRect)
        return;
    const RECT r = ToDevice(*dc, *lpRect);
    // A blit with no source and the DSTINVERT operation inverts the destination pixels in place.
    qn::gdi::Blit(*dc, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, 0, 0, 0, 0, DSTINVERT, false, 0);
}

void CDC::DrawFocusRect(LPCRECT lpRect)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpRect)
        return;
    qn::gdi::InvertFocusFrame(*dc, ToDevice(*dc, *lpRect));
}

// The top and left strips stop one pixel short, leaving the far corners to the bottom-right
// strips.
void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    const int x = r->left, y = r->top, cx = r->right - r->left, cy = r->bottom - r->top;
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

// Draws up to two one-pixel bands, the outer band first, each shrinking r so the next band and the
// middle fill land inside it.
BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags)
{
    if (!lpRect || !Impl(m_hDC))
        return FALSE;
    const COLORREF bk = GetBkColor();
    RECT r = *lpRect;
    // Top and left are painted before bottom and right, so corner pixels take the bottom-right
    // colour. For r = {0,0,10,10} with all four sides, the outer band covers the border, the inner
    // band {1,1,9,9}, and r ends as {2,2,8,8}.
    auto band = [&](COLORREF tl, COLORREF br) {
        if (nFlags & BF_TOP) FillSolidRect(r.left, r.top, r.right - r.left, 1, tl);
        if (nFlags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.bottom - r.top, tl);
        if (nFlags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.right - r.left, 1, br);
        if (nFlags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.bottom - r.top, br);
        if (nFlags & BF_LEFT) ++r.left;
        if (nFlags & BF_TOP) ++r.top;
        if (nFlags & BF_RIGHT) --r.right;
        if (nFlags & BF_BOTTOM) --r.bottom;
    };
    // BF_FLAT or BF_MONO replace the 3D light and dark pair with one colour per band.
    const bool flat = (nFlags & (BF_FLAT | BF_MONO)) != 0;
    if (nEdge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (flat)
            band(::GetSysColor(COLOR_3DSHADOW), ::GetSysColor(COLOR_3DSHADOW));
        else if (nEdge & BDR_RAISEDOUTER)
            band(::GetSysColor(COLOR_3DLIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
        else
            band(::GetSysColor(COLOR_3DSHADOW), ::GetSysColor(COLOR_3DHIGHLIGHT));
    }
    if (nEdge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (flat)
            band(::GetSysColor(COLOR_3DFACE), ::GetSysColor(COLOR_3DFACE));
        else if (nEdge & BDR_RAISEDINNER)
            band(::GetSysColor(COLOR_3DHIGHLIGHT), ::GetSysColor(COLOR_3DSHADOW));
        else
            band(::GetSysColor(COLOR_3DDKSHADOW), ::GetSysColor(COLOR_3DLIGHT));
    }
    if (nFlags & BF_MIDDLE)
        FillSolidRect(&r, ::GetSysColor(COLOR_3DFACE));
    // FillSolidRect changed the background colour for each strip; it is restored to what the
    // caller had.
    SetBkColor(bk);
    // With BF_ADJUST the caller gets back the area left inside the drawn edges.
    if (nFlags & BF_ADJUST)
        *lpRect = r;
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return CLR_INVALID;
    const POINT p = ToDevice(*dc, x, y);
    return qn::gdi::SetPixel(*dc, p.x, p.y, crColor);
}

BOOL CDC::SetPixelV(int x, int y, COLORREF crColor) { return SetPixel(x, y, crColor) != CLR_INVALID; }

COLORREF CDC::GetPixel(int x, int y) const
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return CLR_INVALID;
    const POINT p = ToDevice(*dc, x, y);
    return qn::gdi::GetPixel(*dc, p.x, p.y);
}

// A same-size StretchBlt: source and destination extents are equal, so no scaling happens.
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return StretchBlt(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, nWidth, nHeight, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    const POINT d = ToDevice(*dc, x, y);
    DcImpl* src = pSrcDC ? Impl(pSrcDC->m_hDC) : nullptr;
    // With no usable source DC only the destination and pattern part of the raster operation can
    // apply.
    if (!src)
        return qn::gdi::Blit(*dc, d.x, d.y, nWidth, nHeight, nullptr, 0, 0, 0, 0, dwRop, false, 0);
    const POINT s = ToDevice(*src, xSrc, ySrc);
    // Copy the source out first: source and destination may be one surface,
    // and two surface locks are never held together.
    const long long sx = std::min<long long>(s.x, static_cast<long long>(s.x) + nSrcWidth);
    const long long sy = std::min<long long>(s.y, static_cast<long long>(s.y) + nSrcHeight);
    // INT_MIN extents are refused because std::abs of INT_MIN overflows; the other check refuses a
    // low edge below the int range.
    if (nSrcWidth == INT_MIN || nSrcHeight == INT_MIN || sx < INT_MIN || sy < INT_MIN)
        return FALSE;
    const int sw = std::abs(nSrcWidth), sh = std::abs(nSrcHeight);
    bool mono = false;
    POINT off{};
    // Grab copies the source rectangle under the source lock and reports, in off, how far into the
    // rectangle the copied pixels start, plus whether the source is monochrome.
    const qn::gdi::Image img = qn::gdi::Grab(*src, static_cast<int>(sx), static_cast<int>(sy), sw, sh, &mono, &off);
    // A negative source extent mirrors: the source rectangle then starts at
    // its far edge. Only the part on the source surface was copied, `off`
    // into the rectangle.
    return qn::gdi::Blit(*dc, d.x, d.y, nWidth, nHeight, &img, (nSrcWidth < 0 ? sw : 0) - off.x,
                         (nSrcHeight < 0 ? sh : 0) - off.y, nSrcWidth < 0 ? -sw : sw, nSrcHeight < 0 ? -sh : sh,
                         dwRop, mono, src->st.bkColor);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    const POINT d = ToDevice(*dc, x, y);
    return qn::gdi::Blit(*dc, d.x, d.y, nWidth, nHeight, nullptr, 0, 0, 0, 0, dwRop, false, 0);
}

// Takes a fast path for uncompressed 24-bit, unscaled SRCCOPY images and otherwise decodes the
// whole DIB and blits it.
int CDC::StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                       int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT, DWORD dwRop)
{
    DcImpl* dc = Impl(m_hDC);
    if (dc && lpBitsInfo && lpBits && dwRop == SRCCOPY && nSrcWidth == nDestWidth && nSrcHeight == nDestHeight &&
        nDestWidth > 0 && nDestHeight > 0) {
        // The frames of the pipelines, copied unscaled: converted straight
        // into the surface, rows at a time.
        const BITMAPINFOHEADER& h = lpBitsInfo->bmiHeader;
        const long long width = h.biWidth, height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
        // Image size is capped at 2^28 pixels; images outside these limits, or a CopyDib24
        // failure, fall through to the general path.
        if (h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 && h.biBitCount == 24 &&
            h.biCompression == BI_RGB && width > 0 && height > 0 && width * height <= (1LL << 28)) {
            const bool bottomUp = h.biHeight > 0;
            // A bottom-up DIB stores its last row first, so the source top row is counted from the
            // bottom: height 100, ySrc 0, nSrcHeight 40 gives top = 60.
            const long long top = bottomUp ? height - ySrc - static_cast<long long>(nSrcHeight) : ySrc;
            const POINT d = ToDevice(*dc, xDest, yDest);
            if (top >= INT_MIN && top <= INT_MAX &&
                qn::gdi::CopyDib24(*dc, d.x, d.y, nDestWidth, nDestHeight, static_cast<const unsigned char*>(lpBits),
                                   static_cast<int>(width), static_cast<int>(height), bottomUp, xSrc,
                                   static_cast<int>(top)))
                return static_cast<int>(height);
        }
    }
    qn::gdi::Image img;
    if (!dc || !qn::gdi::DecodeDib(lpBitsInfo, lpBits, img))
        return 0;
    // Bottom-up DIBs count source rows from the bottom.
    const bool bottomUp = lpBitsInfo->bmiHeader.biHeight > 0;
    const int top = bottomUp ? img.height - ySrc - nSrcHeight : ySrc;
    const POINT d = ToDevice(*dc, xDest, yDest);
    qn::gdi::Blit(*dc, d.x, d.y, nDestWidth, nDestHeight, &img, xSrc, top, nSrcWidth, nSrcHeight, dwRop, false, 0);
    // The general path reports the image height whatever Blit returned.
    return img.height;
}

// Supports only calls that pass the whole image from scan 0; it forwards as a same-size
// StretchDIBits with SRCCOPY and returns nNumScans on success.
int CDC::SetDIBitsToDevice(int xDest, int yDest, DWORD nWidth, DWORD nHeight, int xSrc, int ySrc, UINT nStartScan,
                           UINT nNumScans, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage)
{
    if (nStartScan != 0 || !lpBitsInfo)
        return 0;
    const LONG h = lpBitsInfo->bmiHeader.biHeight;
    if (nNumScans < static_cast<UINT>(h < 0 ? -h : h))
        return 0;
    const int w = static_cast<int>(nWidth), hh = static_cast<int>(nHeight);
    return StretchDIBits(xDest, yDest, w, hh, xSrc, ySrc, w, hh, lpBits, lpBitsInfo, iUsage, SRCCOPY) ? nNumScans
                                                                                                        : 0;
}

namespace {
// A rectangle is empty when either extent is zero or negative.
bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
UINT BoundsState(const DcImpl& dc)
{
    // Combines whether accumulation is on with whether anything has accumulated, reported as it
    // was before the call changes it.
    return (dc.boundsOn ? DCB_ENABLE : DCB_DISABLE) | (EmptyRect(dc.bounds) ? DCB_RESET : DCB_SET);
}
} // namespace

UINT CDC::SetBoundsRect(LPCRECT lpRectBounds, UINT flags)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return 0;
    const UINT before = BoundsState(*dc);
    // Reset happens before accumulation, so DCB_RESET with DCB_ACCUMULATE replaces the bounds with
    // the given rectangle.
    if (flags & DCB_RESET)
        dc->bounds = RECT{};
    if ((flags & DCB_ACCUMULATE) && lpRectBounds) {
        // Bounds are kept in device coordinates; an empty incoming rectangle is ignored unless
        // nothing has accumulated yet.
        const RECT r = ToDevice(*dc, *lpRectBounds);
        if (EmptyRect(dc->bounds))
            dc->bounds = r;
        else if (!EmptyRect(r))
            dc->bounds = {std::min(dc->bounds.left, r.left), std::min(dc->bounds.top, r.top),
                          std::max(dc->bounds.right, r.right), std::max(dc->bounds.bottom, r.bottom)};
    }
    if (flags & DCB_ENABLE)
        dc->boundsOn = true;
    if (flags & DCB_DISABLE)
        dc->boundsOn = false;
    return before;
}

// Returns the bounds converted to logical coordinates, leaving an empty rectangle unconverted,
// then optionally clears them.
UINT CDC::GetBoundsRect(LPRECT lpRectBounds, UINT flags)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return 0;
    const UINT before = BoundsState(*dc);
    if (lpRectBounds) {
        *lpRectBounds = dc->bounds;
        if (!EmptyRect(dc->bounds))
            DPtoLP(lpRectBounds);
    }
    if (flags & DCB_RESET)
        dc->bounds = RECT{};
    return before;
}

// Copies bitmap pixels out as 24- or 32-bit BI_RGB rows; the header must give exactly the bitmap's
// width and height, since no scaling or format conversion beyond that is done.
int GetDIBits(HDC, HBITMAP hbm, UINT uStartScan, UINT cScanLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT)
{
    const GdiObject* o = qn::gdi::FromHandle(hbm);
    if (!o || !o->bitmap || !lpbmi || !lpvBits)
        return 0;
    const BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32))
        return 0;
    qn::gdi::Surface& s = *o->bitmap;
    std::lock_guard g(s.lock);
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    // A start scan at or past the last row returns 0, and the line count is cut to the rows left.
    if (h.biWidth != s.width || height != s.height || uStartScan >= height)
        return 0;
    const long long lines = std::min<long long>(cScanLines, height - uStartScan);
    const long long stride = qn::gdi::DibStride(s.width, h.biBitCount);
    auto* out = static_cast<unsigned char*>(lpvBits);
    for (long long k = 0; k < lines; ++k) {
        const long long scan = uStartScan + k;
        // A positive biHeight asks for bottom-up rows, so scan 0 is the surface's last row: for
        // height 10, scan 0 reads row 9.
        const long long y = h.biHeight > 0 ? height - 1 - scan : scan;
        const std::uint32_t* src = &s.px[static_cast<std::size_t>(y) * s.width];
        unsigned char* d = out + k * stride;
        if (h.biBitCount == 24) {
            qn::gdi::PixelsToBgr24(src, d, s.width);
        } else if (h.biBitCount == 32) {
            for (int x = 0; x < s.width; ++x)
                std::memcpy(d + 4 * x, &src[x], 4);
        }
    }
    return static_cast<int>(lines);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpszString)
        return FALSE;
    // A negative count means the string is null-terminated.
    if (nCount < 0)
        nCount = static_cast<int>(std::strlen(lpszString));
    // With TA_UPDATECP the given x and y are ignored and the text starts at the current position.
    POINT p = (dc->st.textAlign & TA_UPDATECP) ? dc->st.current : POINT{x, y};
    const POINT d = ToDevice(*dc, p.x, p.y);
    qn::gdi::TextRun(*dc, d.x, d.y, lpszString, nCount, nullptr, true);
    if (dc->st.textAlign & TA_UPDATECP)
        dc->st.current.x += qn::gdi::FontOf(dc->st.font)->TextWidth(lpszString, nCount);
    return TRUE;
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return FALSE;
    RECT clip{};
    if (lpRect) {
        clip = ToDevice(*dc, *lpRect);
        // ETO_OPAQUE fills the rectangle with the background colour even when there is no text to
        // draw.
        if (nOptions & ETO_OPAQUE) {
            GdiObject solid;
            solid.kind = Kind::Brush;
            solid.brush = {BS_SOLID, dc->st.bkColor, 0};
            qn::gdi::FillRectBrush(*dc, clip, &solid);
        }
    }
    if (!lpszString || nCount == 0)
        return TRUE;
    const POINT d = ToDevice(*dc, x, y);
    // Text is clipped to the rectangle only with both a rectangle and ETO_CLIPPED; the last
    // argument is false exactly when ETO_OPAQUE is set.
    qn::gdi::TextRun(*dc, d.x, d.y, lpszString, static_cast<int>(nCount),
                     (lpRect && (nOptions & ETO_CLIPPED)) ? &clip : nullptr, !(nOptions & ETO_OPAQUE));
    return TRUE;
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
{
    return DrawText(str, str.GetLength(), lpRect, nFormat);
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpszString || !lpRect)
        return 0;
    if (nCount < 0)
        nCount = static_cast<int>(std::strlen(lpszString));
    std::string text(lpszString, static_cast<std::size_t>(nCount));
    // Ampersand markers are removed before layout unless DT_NOPREFIX is given, so measurements
    // match what is drawn.
    if (!(nFormat & DT_NOPREFIX))
        text = StripPrefixes(text);
    auto font = qn::gdi::FontOf(dc->st.font);
    const int lineHeight = font->Metrics().tmHeight;
    const int width = lpRect->right - lpRect->left;
    const auto lines = LayoutLines(text, nFormat, width, *font);
    const int total = lineHeight * static_cast<int>(lines.size());
    // DT_CALCRECT only measures: right is set from the widest line and bottom from the line count,
    // nothing is drawn, and the total height is returned.
    if (nFormat & DT_CALCRECT) {
        int widest = 0;
        for (const auto& l : lines)
            widest = std::max(widest, font->TextWidth(l.data(), static_cast<int>(l.size())));
        lpRect->right = lpRect->left + widest;
        lpRect->bottom = lpRect->top + total;
        return total;
    }
    int y = lpRect->top;
    // Vertical centring and bottom alignment apply only to single-line text; multi-line text
    // always starts at the top.
    if (nFormat & DT_SINGLELINE) {
        if (nFormat & DT_VCENTER)
            y = lpRect->top + (lpRect->bottom - lpRect->top - lineHeight) / 2;
        else if (nFormat & DT_BOTTOM)
            y = lpRect->bottom - lineHeight;
    }
    const RECT clip = ToDevice(*dc, *lpRect);
    const UINT oldAlign = dc->st.textAlign;
    // Each line is positioned from its top-left corner, so the caller's text alignment is
    // overridden for the loop and restored afterwards.
    dc->st.textAlign = TA_LEFT | TA_TOP;
    for (const auto& l : lines) {
        const int w = font->TextWidth(l.data(), static_cast<int>(l.size()));
        int x = lpRect->left;
        if (nFormat & DT_CENTER)
            x = lpRect->left + (width - w) / 2;
        else if (nFormat & DT_RIGHT)
            x = lpRect->right - w;
        const POINT d = ToDevice(*dc, x, y);
        qn::gdi::TextRun(*dc, d.x, d.y, l.data(), static_cast<int>(l.size()), (nFormat & DT_NOCLIP) ? nullptr : &clip,
                         true);
        y += lineHeight;
    }
    dc->st.textAlign = oldAlign;
    // For centred or bottom single-line text the result is the offset plus one line height: rect
    // height 30 and line height 10 centred gives y = top + 10 and returns 20.
    return (nFormat & (DT_VCENTER | DT_BOTTOM)) && (nFormat & DT_SINGLELINE) ? y - lpRect->top : total;
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    // Measures with the attribute DC when one is set, falling back to the drawing DC.
    DcImpl* dc = Impl(m_hAttribDC ? m_hAttribDC : m_hDC);
    if (!dc || !lpszString)
        return CSize(0, 0);
    if (nCount < 0)
        nCount = static_cast<int>(std::strlen(lpszString));
    auto font = qn::gdi::FontOf(dc->st.font);
    return CSize(font->TextWidth(lpszString, nCount), font->Metrics().tmHeight);
}

CSize CDC::GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }

BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpMetrics)
        return FALSE;
    *lpMetrics = qn::gdi::FontOf(dc->st.font)->Metrics();
    return TRUE;
}

int CDC::GetTextFace(int nCount, LPTSTR lpszFacename) const
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc || !lpszFacename || nCount <= 0)
        return 0;
    // A DC with no font selected reports the stock SYSTEM_FONT face; snprintf truncates the name
    // to nCount - 1 characters plus the terminator.
    const GdiObject* f = dc->st.font ? dc->st.font : qn::gdi::StockObject(SYSTEM_FONT);
    std::snprintf(lpszFacename, static_cast<std::size_t>(nCount), "%s", f->font.lfFaceName);
    return static_cast<int>(std::strlen(lpszFacename));
}

int CDC::GetDeviceCaps(int nIndex) const
{
    DcImpl* dc = Impl(m_hDC);
    if (!dc)
        return 0;
    // DCs with a printer resolution answer from the printer's capabilities instead of the
    // screen's.
    if (dc->printerDpi > 0)
        return qn::gdi::PrinterDeviceCaps(*dc, nIndex);
    const SIZE screen = qn::gui::ScreenSize();
    switch (nIndex) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return screen.cx;
    case VERTRES: return screen.cy;
    // Screen size in millimetres at the fixed 96 dpi, since 25.4 mm per inch over 96 pixels is
    // 254/960: 1920 pixels gives 508 mm.
    case HORZSIZE: return screen.cx * 254 / 960;
    case VERTSIZE: return screen.cy * 254 / 960;
    case BITSPIXEL: {
        std::lock_guard g(dc->surface->lock);
        // A monochrome surface reports 1 bit per pixel; all others report 32.
        return dc->surface->mono ? 1 : 32;
    }
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    default: return 0;
    }
}

// ---- window DCs ----------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr)
{
    // A null or unknown window gives no DC, and the failure is raised as a resource exception
    // instead of leaving an empty CDC.
    if (!Attach(::BeginPaint(m_hWnd, &m_ps)))
        AfxThrowResourceException();
}

// EndPaint deletes the DC through the handle kept in m_ps; Detach then clears this object's copy
// so the base destructor does not touch a deleted handle.
CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr)
{
    if (!Attach(::GetDC(m_hWnd)))
        AfxThrowResourceException();
}

// Detach clears the handle before ReleaseDC deletes it, so the CDC destructor finds nothing to
// release.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// GetWindowDC returns the same kind of DC as GetDC here, so this behaves like CClientDC.
CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr)
{
    if (!Attach(::GetWindowDC(m_hWnd)))
        AfxThrowResourceException();
}

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
