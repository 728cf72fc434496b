#include "raster.h"

#include "dib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace qn::gdi {

namespace {

constexpr std::uint32_t kRgb = 0x00ffffffu;

// Binary raster operation: code - 1 is the truth table, bit index P*2 + D.
std::uint32_t Rop2(int code, std::uint32_t p, std::uint32_t d)
{
    const unsigned t = static_cast<unsigned>(code - 1) & 15u;
    std::uint32_t r = 0;
    if (t & 1u) r |= ~p & ~d;
    if (t & 2u) r |= ~p & d;
    if (t & 4u) r |= p & ~d;
    if (t & 8u) r |= p & d;
    return (r & kRgb) | 0xff000000u;
}

// Ternary raster operation: bits 16..23 of the code are the truth table,
// bit index P*4 + S*2 + D.
std::uint32_t Rop3(DWORD rop, std::uint32_t p, std::uint32_t s, std::uint32_t d)
{
    const unsigned t = (rop >> 16) & 0xffu;
    switch (t) {
    case 0xCC: return s | 0xff000000u;
    case 0xF0: return p | 0xff000000u;
    case 0x55: return ~d | 0xff000000u;
    default: break;
    }
    std::uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (t & (1u << i))
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return (r & kRgb) | 0xff000000u;
}

bool UsesSource(DWORD rop)
{
    const unsigned t = (rop >> 16) & 0xffu;
    return ((t >> 2) & 0x33u) != (t & 0x33u);
}
bool UsesPattern(DWORD rop)
{
    const unsigned t = (rop >> 16) & 0xffu;
    return ((t >> 4) & 0x0fu) != (t & 0x0fu);
}

// Coordinates are carried as 64-bit values inside the rasteriser: a shape's
// far edge plus a pen width, or one edge minus the other, may not fit an int.
using i64 = long long;

// Holds the surface lock and the effective clip for one primitive. Every
// walk is bounded by the clip before it starts, so no primitive costs more
// than the surface whatever its coordinates.
class Painter {
public:
    explicit Painter(DcImpl& dc) : dc_(dc), s_(*dc.surface), lock_(s_.lock)
    {
        clip_ = {0, 0, s_.width, s_.height};
        if (dc.hasBaseClip)
            Intersect(dc.baseClip);
        if (dc.st.hasUserClip)
            Intersect(dc.st.userClip);
    }
    ~Painter()
    {
        if (touched_) {
            if (dc_.boundsOn) {
                RECT& b = dc_.bounds;
                if (b.left >= b.right || b.top >= b.bottom) {
                    b = drawn_;
                } else {
                    b.left = std::min(b.left, drawn_.left);
                    b.top = std::min(b.top, drawn_.top);
                    b.right = std::max(b.right, drawn_.right);
                    b.bottom = std::max(b.bottom, drawn_.bottom);
                }
            }
            lock_.unlock();
            s_.NotifyChanged();
        }
    }
    void Intersect(const RECT& r)
    {
        clip_.left = std::max(clip_.left, r.left);
        clip_.top = std::max(clip_.top, r.top);
        clip_.right = std::min(clip_.right, r.right);
        clip_.bottom = std::min(clip_.bottom, r.bottom);
    }
    bool In(i64 x, i64 y) const { return x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom; }
    std::uint32_t& At(i64 x, i64 y) { return s_.px[static_cast<std::size_t>(y) * s_.width + static_cast<std::size_t>(x)]; }
    std::uint32_t Fit(std::uint32_t p) const
    {
        if (!s_.mono)
            return p | 0xff000000u;
        const unsigned lum = ((p >> 16) & 0xff) * 30 + ((p >> 8) & 0xff) * 59 + (p & 0xff) * 11;
        return lum >= 12800 ? 0xffffffffu : 0xff000000u;
    }
    void Put(i64 x, i64 y, std::uint32_t p)
    {
        if (!In(x, y))
            return;
        At(x, y) = Fit(p);
        Mark(x, y, x + 1);
    }
    void PutRop2(i64 x, i64 y, std::uint32_t p)
    {
        if (!In(x, y))
            return;
        std::uint32_t& d = At(x, y);
        d = Fit(Rop2(dc_.st.rop2, Fit(p), d));
        Mark(x, y, x + 1);
    }
    void PutRop3(i64 x, i64 y, std::uint32_t p, std::uint32_t s, DWORD rop)
    {
        if (!In(x, y))
            return;
        std::uint32_t& d = At(x, y);
        d = Fit(Rop3(rop, Fit(p), s, d));
        Mark(x, y, x + 1);
    }
    // Cuts a run of row y to the clip; false when nothing is left.
    bool ClipRun(i64 y, i64& x0, i64& x1) const
    {
        if (y < clip_.top || y >= clip_.bottom)
            return false;
        x0 = std::max<i64>(x0, clip_.left);
        x1 = std::min<i64>(x1, clip_.right);
        return x0 < x1;
    }
    // [x0, x1) of row y in one colour, as PutRop2 pixel by pixel would.
    void RunRop2(i64 y, i64 x0, i64 x1, std::uint32_t p)
    {
        if (!ClipRun(y, x0, x1))
            return;
        // The mix is bitwise, so with the pen fixed each bit of the result
        // is the bit of one of two constants, chosen by the destination's.
        const std::uint32_t fp = Fit(p);
        const std::uint32_t r0 = Rop2(dc_.st.rop2, fp, 0), r1 = Rop2(dc_.st.rop2, fp, 0xffffffffu);
        std::uint32_t* row = &At(x0, y);
        const i64 n = x1 - x0;
        if (r0 == r1) {
            std::fill_n(row, n, Fit(r0));
        } else if (!s_.mono) {
            for (i64 i = 0; i < n; ++i)
                row[i] = (r0 & ~row[i]) | (r1 & row[i]);
        } else {
            for (i64 i = 0; i < n; ++i)
                row[i] = Fit((r0 & ~row[i]) | (r1 & row[i]));
        }
        Mark(x0, y, x1);
    }
    // [x0, x1) of row y set to one colour, as Put pixel by pixel would.
    void RunPut(i64 y, i64 x0, i64 x1, std::uint32_t p)
    {
        if (!ClipRun(y, x0, x1))
            return;
        std::fill_n(&At(x0, y), x1 - x0, Fit(p));
        Mark(x0, y, x1);
    }
    const RECT& Clip() const { return clip_; }
    bool ClipEmpty() const { return clip_.left >= clip_.right || clip_.top >= clip_.bottom; }
    Surface& S() { return s_; }

    // Pixels [x0, x1) x [y0, y1) were written (inside the clip, so ints).
    void MarkRect(i64 x0, i64 y0, i64 x1, i64 y1)
    {
        const RECT r{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)};
        if (!touched_) {
            drawn_ = r;
            touched_ = true;
            return;
        }
        drawn_.left = std::min(drawn_.left, r.left);
        drawn_.right = std::max(drawn_.right, r.right);
        drawn_.top = std::min(drawn_.top, r.top);
        drawn_.bottom = std::max(drawn_.bottom, r.bottom);
    }

private:
    void Mark(i64 x0, i64 y, i64 x1) { MarkRect(x0, y, x1, y + 1); }

    DcImpl& dc_;
    Surface& s_;
    std::unique_lock<std::recursive_mutex> lock_;
    RECT clip_{};
    RECT drawn_{};
    bool touched_ = false;
};

bool HatchBit(int hatch, i64 x64, i64 y64)
{
    const int x = static_cast<int>(x64 & 7), y = static_cast<int>(y64 & 7);
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
    default: return false;
    }
}

// The brush colour at a device pixel, or false where a hatched brush on a
// transparent background leaves the pixel alone.
bool BrushPixel(const DcImpl& dc, const GdiObject* b, i64 x, i64 y, std::uint32_t& out)
{
    if (!b || b->brush.lbStyle == BS_NULL)
        return false;
    if (b->brush.lbStyle == BS_HATCHED && !HatchBit(static_cast<int>(b->brush.lbHatch), x, y)) {
        if (dc.st.bkMode != OPAQUE)
            return false;
        out = ToPixel(dc.st.bkColor);
        return true;
    }
    out = ToPixel(b->brush.lbColor);
    return true;
}

bool NullBrush(const GdiObject* b) { return !b || b->brush.lbStyle == BS_NULL; }
bool NullPen(const GdiObject* p) { return !p || (p->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL; }
int PenWidth(const GdiObject* p) { return std::max<LONG>(1, p->pen.lopnWidth.x); }

// One row of a brush fill, [x0, x1) of row y: with the pen's mix mode
// (shapes) or plainly (FillRect and its kin).
void BrushRun(Painter& p, const DcImpl& dc, const GdiObject* brush, i64 y, i64 x0, i64 x1, bool useRop2)
{
    if (NullBrush(brush) || !p.ClipRun(y, x0, x1))
        return;
    if (brush->brush.lbStyle != BS_HATCHED) {
        const std::uint32_t c = ToPixel(brush->brush.lbColor);
        if (useRop2)
            p.RunRop2(y, x0, x1, c);
        else
            p.RunPut(y, x0, x1, c);
        return;
    }
    for (i64 x = x0; x < x1; ++x) {
        std::uint32_t c;
        if (!BrushPixel(dc, brush, x, y, c))
            continue;
        if (useRop2)
            p.PutRop2(x, y, c);
        else
            p.Put(x, y, c);
    }
}

// Rows [top, bottom) of the clip, for a walk over a shape's rows.
bool ClipRows(const Painter& p, i64 top, i64 bottom, i64& y0, i64& y1)
{
    y0 = std::max<i64>(top, p.Clip().top);
    y1 = std::min<i64>(bottom, p.Clip().bottom);
    return y0 < y1;
}

// Dash patterns of cosmetic pens, in pixels, on first.
const std::vector<int>* StylePattern(const GdiObject* p)
{
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3};
    if (PenWidth(p) > 1)
        return nullptr;
    switch (p->pen.lopnStyle & PS_STYLE_MASK) {
    case PS_DASH: return &dash;
    case PS_DOT: return &dot;
    case PS_DASHDOT: return &dashdot;
    case PS_DASHDOTDOT: return &dashdotdot;
    default: return nullptr;
    }
}

struct Stroke {
    std::vector<POINT> on;
    std::vector<POINT> off; // gaps of styled pens, drawn in the background colour when opaque
};

// The stroke points worth walking: a point inside [x0, x1] x [y0, y1] draws
// into the clip (its pen square reaches it), no other does.
struct StrokeWindow {
    i64 x0, y0, x1, y1;
};

StrokeWindow WindowOf(const Painter& p, int width)
{
    const i64 lo = -(width / 2), hi = lo + width;
    const RECT& c = p.Clip();
    return {c.left - hi + 1, c.top - hi + 1, c.right - lo - 1, c.bottom - lo - 1};
}

i64 CeilDiv(__int128 n, i64 d)
{
    return static_cast<i64>(n >= 0 ? (n + d - 1) / d : -((-n) / d));
}

// Bresenham from a to b, b itself not included, following the pen's style
// from `count` on; only the points inside `win` are kept. Step i sits at a
// closed-form place (the error term stays in a band one major length wide,
// which fixes how often the minor coordinate has moved), so the walk starts
// and stops where the window does, and never runs the whole line.
void Segment(Stroke& st, POINT a, POINT b, const std::vector<int>* pattern, long& count, const StrokeWindow& win)
{
    const i64 dx = std::llabs(i64(b.x) - a.x), dy = std::llabs(i64(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    const i64 steps = std::max(dx, dy);
    const long start = count;
    count += static_cast<long>(steps);
    if (steps == 0 || win.x0 > win.x1 || win.y0 > win.y1)
        return;
    const bool xMajor = dx > dy;
    const i64 err0 = (xMajor ? dx : -dy) / 2;
    // How many times the minor coordinate has moved before step i.
    auto moved = [&](i64 i) {
        return xMajor ? CeilDiv(static_cast<__int128>(i) * dy - err0, dx)
                      : CeilDiv(static_cast<__int128>(i) * dx + err0, dy);
    };
    const i64 major0 = xMajor ? a.x : a.y, minor0 = xMajor ? a.y : a.x;
    const int smajor = xMajor ? sx : sy, sminor = xMajor ? sy : sx;
    const i64 wmaj0 = xMajor ? win.x0 : win.y0, wmaj1 = xMajor ? win.x1 : win.y1;
    const i64 wmin0 = xMajor ? win.y0 : win.x0, wmin1 = xMajor ? win.y1 : win.x1;
    i64 lo = 0, hi = steps; // steps [lo, hi)
    if (smajor > 0) {
        lo = std::max(lo, wmaj0 - major0);
        hi = std::min(hi, wmaj1 - major0 + 1);
    } else {
        lo = std::max(lo, major0 - wmaj1);
        hi = std::min(hi, major0 - wmaj0 + 1);
    }
    if (lo >= hi)
        return;
    // The minor coordinate moves monotonically: the steps whose move count
    // lies in [k0, k1] are one range, found by halving.
    const i64 k0 = sminor > 0 ? wmin0 - minor0 : minor0 - wmin1;
    const i64 k1 = sminor > 0 ? wmin1 - minor0 : minor0 - wmin0;
    auto firstAtLeast = [&](i64 k, i64 from, i64 to) {
        while (from < to) {
            const i64 mid = from + (to - from) / 2;
            if (moved(mid) >= k)
                to = mid;
            else
                from = mid + 1;
        }
        return from;
    };
    lo = firstAtLeast(k0, lo, hi);
    hi = firstAtLeast(k1 + 1, lo, hi);
    long period = 0;
    if (pattern)
        for (int v : *pattern)
            period += v;
    for (i64 i = lo; i < hi; ++i) {
        bool on = true;
        if (pattern) {
            long pos = (start + static_cast<long>(i)) % period;
            std::size_t k = 0;
            while (pos >= (*pattern)[k]) {
                pos -= (*pattern)[k];
                ++k;
            }
            on = (k % 2) == 0;
        }
        const i64 m = moved(i);
        const i64 x = xMajor ? major0 + smajor * i : minor0 + sminor * m;
        const i64 y = xMajor ? minor0 + sminor * m : major0 + smajor * i;
        (on ? st.on : st.off).push_back({static_cast<LONG>(x), static_cast<LONG>(y)});
    }
}

void ApplyStroke(Painter& p, DcImpl& dc, Stroke& st)
{
    const GdiObject* pen = dc.st.pen;
    const int w = PenWidth(pen);
    const std::uint32_t color = ToPixel(pen->pen.lopnColor);
    if (w > 1) {
        // A wide line is one shape: each pixel is hit once whatever the mode.
        // The squares of the points are merged row by row.
        const RECT& c = p.Clip();
        if (p.ClipEmpty())
            return;
        const i64 lo = -(w / 2), hi = lo + w;
        std::vector<std::vector<std::pair<i64, i64>>> rows(static_cast<std::size_t>(c.bottom - c.top));
        for (const POINT& q : st.on) {
            const i64 x0 = std::max<i64>(q.x + lo, c.left), x1 = std::min<i64>(q.x + hi, c.right);
            const i64 y0 = std::max<i64>(q.y + lo, c.top), y1 = std::min<i64>(q.y + hi, c.bottom);
            if (x0 >= x1)
                continue;
            for (i64 y = y0; y < y1; ++y)
                rows[static_cast<std::size_t>(y - c.top)].push_back({x0, x1});
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            auto& runs = rows[r];
            if (runs.empty())
                continue;
            std::sort(runs.begin(), runs.end());
            const i64 y = c.top + static_cast<i64>(r);
            i64 x0 = runs[0].first, x1 = runs[0].second;
            for (std::size_t k = 1; k < runs.size(); ++k) {
                if (runs[k].first > x1) {
                    p.RunRop2(y, x0, x1, color);
                    x0 = runs[k].first;
                }
                x1 = std::max(x1, runs[k].second);
            }
            p.RunRop2(y, x0, x1, color);
        }
        return;
    }
    for (const POINT& q : st.on)
        p.PutRop2(q.x, q.y, color);
    if (dc.st.bkMode == OPAQUE) {
        const std::uint32_t bk = ToPixel(dc.st.bkColor);
        for (const POINT& q : st.off)
            p.PutRop2(q.x, q.y, bk);
    }
}

RECT Normalized(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Pixels of an ellipse inscribed in [l, r) x [t, b): a pixel is inside when
// its centre is.
struct EllipseMask {
    RECT box;
    double cx, cy, rx, ry;
    explicit EllipseMask(RECT b) : box(b)
    {
        cx = (double(b.left) + b.right) / 2.0;
        cy = (double(b.top) + b.bottom) / 2.0;
        rx = (double(b.right) - b.left) / 2.0;
        ry = (double(b.bottom) - b.top) / 2.0;
    }
    bool Inside(i64 x, i64 y, double shrink = 0) const
    {
        const double ax = rx - shrink, ay = ry - shrink;
        if (ax <= 0 || ay <= 0)
            return false;
        const double dx = (double(x) + 0.5 - cx) / ax, dy = (double(y) + 0.5 - cy) / ay;
        return dx * dx + dy * dy <= 1.0;
    }
    // Row y of the ellipse (shrunk by `shrink`) as [x0, x1), empty when
    // x0 >= x1. Inside grows monotonically towards the centre column along a
    // row, in floating point too, so the row is one run: its ends are
    // estimated and then settled with Inside itself.
    std::pair<i64, i64> Row(i64 y, double shrink = 0) const
    {
        if (y < box.top || y >= box.bottom)
            return {0, 0};
        const i64 mid = static_cast<i64>(std::floor(cx));
        if (!Inside(mid, y, shrink))
            return {0, 0};
        const double ay = ry - shrink, ax = rx - shrink;
        const double dy = (double(y) + 0.5 - cy) / ay;
        const double half = ax * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        i64 r = std::clamp<i64>(static_cast<i64>(std::floor(cx + half - 0.5)), mid, box.right);
        while (Inside(r + 1, y, shrink))
            ++r;
        while (!Inside(r, y, shrink))
            --r;
        i64 l = std::clamp<i64>(static_cast<i64>(std::ceil(cx - half - 0.5)), box.left, mid);
        while (Inside(l - 1, y, shrink))
            --l;
        while (!Inside(l, y, shrink))
            ++l;
        return {std::max<i64>(l, box.left), std::min<i64>(r + 1, box.right)};
    }
    // The run of row y that is inside and not on the outline of `width`
    // (Edge's complement within the row).
    std::pair<i64, i64> InnerRow(i64 y, int width) const
    {
        auto [a, b] = Row(y);
        if (a >= b)
            return {0, 0};
        if (width > 1) {
            const auto [c, d] = Row(y, width);
            return {std::max(a, c), std::min(b, d)};
        }
        // Off the outline: the neighbours left, right, above and below are in.
        const auto [ua, ub] = Row(y - 1);
        const auto [da, db] = Row(y + 1);
        return {std::max({a + 1, ua, da}), std::min({b - 1, ub, db})};
    }
};

// The parts of [a, b) outside [c, d): at most two runs.
template <typename F>
void Outside(i64 a, i64 b, i64 c, i64 d, F&& run)
{
    if (c >= d) {
        if (a < b)
            run(a, b);
        return;
    }
    if (a < std::min(b, c))
        run(a, std::min(b, c));
    if (std::max(a, d) < b)
        run(std::max(a, d), b);
}

double AngleOf(double dx, double dy)
{
    // Screen y grows downward; angles run counter-clockwise as seen.
    double a = std::atan2(-dy, dx);
    if (a < 0)
        a += 2 * M_PI;
    return a;
}

bool InSweep(double a, double from, double to)
{
    // Counter-clockwise from `from` to `to`; equal ends mean the full ellipse.
    double span = to - from;
    while (span <= 0)
        span += 2 * M_PI;
    double rel = a - from;
    while (rel < 0)
        rel += 2 * M_PI;
    return rel <= span;
}

} // namespace

void Polyline(DcImpl& dc, const POINT* pts, int n, bool closed)
{
    if (n < 2 || NullPen(dc.st.pen))
        return;
    Painter p(dc);
    const StrokeWindow win = WindowOf(p, PenWidth(dc.st.pen));
    Stroke st;
    long count = 0;
    const auto* pattern = StylePattern(dc.st.pen);
    for (int i = 0; i + 1 < n; ++i)
        Segment(st, pts[i], pts[i + 1], pattern, count, win);
    if (closed && (pts[n - 1].x != pts[0].x || pts[n - 1].y != pts[0].y))
        Segment(st, pts[n - 1], pts[0], pattern, count, win);
    ApplyStroke(p, dc, st);
}

void FillPolygon(DcImpl& dc, const POINT* pts, int n)
{
    if (n < 3 || NullBrush(dc.st.brush))
        return;
    i64 ymin = pts[0].y, ymax = pts[0].y;
    for (int i = 1; i < n; ++i) {
        ymin = std::min<i64>(ymin, pts[i].y);
        ymax = std::max<i64>(ymax, pts[i].y);
    }
    Painter p(dc);
    i64 y0, y1;
    if (!ClipRows(p, ymin, ymax, y0, y1))
        return;
    const double left = p.Clip().left, right = p.Clip().right;
    // Pixel centres are the integer points, as for lines, so the fill meets
    // the outline; left and top edges are in, right and bottom edges out.
    std::vector<std::pair<double, int>> xs;
    for (i64 y = y0; y < y1; ++y) {
        const double yc = double(y);
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const POINT a = pts[i], b = pts[(i + 1) % n];
            if (a.y == b.y)
                continue;
            const bool up = a.y < b.y;
            const double ya = std::min(a.y, b.y), yb = std::max(a.y, b.y);
            if (yc < ya || yc >= yb)
                continue;
            xs.push_back({a.x + (yc - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y), up ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += xs[k].second;
            const bool inside = dc.st.polyFillMode == WINDING ? wind != 0 : (k % 2) == 0;
            if (!inside)
                continue;
            // Cut to the clip in floating point: the crossing may lie beyond
            // any integer.
            const double x0 = std::max(std::ceil(xs[k].first), left);
            const double x1 = std::min(std::ceil(xs[k + 1].first), right);
            if (x1 > x0)
                BrushRun(p, dc, dc.st.brush, y, static_cast<i64>(x0), static_cast<i64>(x1), true);
        }
    }
}

void Rectangle(DcImpl& dc, RECT r)
{
    r = Normalized(r);
    const bool pen = !NullPen(dc.st.pen);
    if (!NullBrush(dc.st.brush)) {
        Painter p(dc);
        const i64 w = pen ? PenWidth(dc.st.pen) : 0;
        const i64 l = pen ? r.left + w : r.left, t = pen ? r.top + w : r.top;
        const i64 rr = pen ? r.right - w : i64(r.right) - 1, b = pen ? r.bottom - w : i64(r.bottom) - 1;
        i64 y0, y1;
        if (rr > l && ClipRows(p, t, b, y0, y1))
            for (i64 y = y0; y < y1; ++y)
                BrushRun(p, dc, dc.st.brush, y, l, rr, true);
    }
    if (!pen || i64(r.right) - r.left < 1 || i64(r.bottom) - r.top < 1)
        return;
    const i64 w = PenWidth(dc.st.pen);
    const std::uint32_t color = ToPixel(dc.st.pen->pen.lopnColor);
    if (w > 1) {
        // Wide outlines stay inside the rectangle.
        Painter p(dc);
        i64 y0, y1;
        if (!ClipRows(p, r.top, r.bottom, y0, y1))
            return;
        for (i64 y = y0; y < y1; ++y) {
            if (y < r.top + w || y >= r.bottom - w) {
                p.RunRop2(y, r.left, r.right, color);
            } else {
                p.RunRop2(y, r.left, std::min<i64>(r.left + w, r.right), color);
                p.RunRop2(y, std::max<i64>(r.right - w, r.left + w), r.right, color);
            }
        }
        return;
    }
    if (i64(r.right) - r.left == 1 || i64(r.bottom) - r.top == 1) {
        Painter p(dc);
        i64 y0, y1;
        if (ClipRows(p, r.top, r.bottom, y0, y1))
            for (i64 y = y0; y < y1; ++y)
                p.RunRop2(y, r.left, r.right, color);
        return;
    }
    const POINT pts[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                          {r.left, r.bottom - 1}, {r.left, r.top}};
    Polyline(dc, pts, 5, false);
}

void FillRectBrush(DcImpl& dc, RECT r, const GdiObject* brush)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    Painter p(dc);
    i64 y0, y1;
    if (ClipRows(p, r.top, r.bottom, y0, y1))
        for (i64 y = y0; y < y1; ++y)
            BrushRun(p, dc, brush, y, r.left, r.right, false);
}

void FrameRectBrush(DcImpl& dc, RECT r, const GdiObject* brush)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    Painter p(dc);
    i64 y0, y1;
    if (!ClipRows(p, r.top, r.bottom, y0, y1))
        return;
    for (i64 y = y0; y < y1; ++y) {
        if (y == r.top || y == i64(r.bottom) - 1) {
            BrushRun(p, dc, brush, y, r.left, r.right, false);
        } else {
            BrushRun(p, dc, brush, y, r.left, i64(r.left) + 1, false);
            if (i64(r.right) - 1 > r.left)
                BrushRun(p, dc, brush, y, i64(r.right) - 1, r.right, false);
        }
    }
}

void InvertFocusFrame(DcImpl& dc, RECT r)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // A dotted frame by inversion: every other pixel of the border, each
    // border pixel at most once, so a second call restores the pixels.
    Painter p(dc);
    auto dot = [&](i64 x, i64 y) {
        if (((x + y) & 1) == 0 && p.In(x, y))
            p.Put(x, y, ~p.At(x, y));
    };
    auto across = [&](i64 y) {
        i64 x0 = r.left, x1 = r.right;
        if (p.ClipRun(y, x0, x1))
            for (i64 x = x0; x < x1; ++x)
                dot(x, y);
    };
    across(r.top);
    if (i64(r.bottom) - 1 > r.top)
        across(i64(r.bottom) - 1);
    i64 y0, y1;
    if (ClipRows(p, i64(r.top) + 1, i64(r.bottom) - 1, y0, y1))
        for (i64 y = y0; y < y1; ++y) {
            dot(r.left, y);
            if (i64(r.right) - 1 > r.left)
                dot(i64(r.right) - 1, y);
        }
}

void EllipseShape(DcImpl& dc, RECT box, bool fill)
{
    box = Normalized(box);
    if (i64(box.right) - box.left < 1 || i64(box.bottom) - box.top < 1)
        return;
    const EllipseMask m(box);
    const bool pen = !NullPen(dc.st.pen);
    const int w = pen ? PenWidth(dc.st.pen) : 0;
    if (fill && !NullBrush(dc.st.brush)) {
        Painter p(dc);
        i64 y0, y1;
        if (ClipRows(p, box.top, box.bottom, y0, y1))
            for (i64 y = y0; y < y1; ++y) {
                const auto [a, b] = pen ? m.InnerRow(y, w) : m.Row(y);
                if (a < b)
                    BrushRun(p, dc, dc.st.brush, y, a, b, true);
            }
    }
    if (!pen)
        return;
    Painter p(dc);
    const std::uint32_t c = ToPixel(dc.st.pen->pen.lopnColor);
    i64 y0, y1;
    if (ClipRows(p, box.top, box.bottom, y0, y1))
        for (i64 y = y0; y < y1; ++y) {
            const auto [a, b] = m.Row(y);
            const auto [ia, ib] = m.InnerRow(y, w);
            Outside(a, b, ia, ib, [&](i64 x0, i64 x1) { p.RunRop2(y, x0, x1, c); });
        }
}

void ArcShape(DcImpl& dc, RECT box, POINT start, POINT end, int kind)
{
    box = Normalized(box);
    if (i64(box.right) - box.left < 1 || i64(box.bottom) - box.top < 1)
        return;
    const EllipseMask m(box);
    double from = AngleOf(start.x - m.cx, start.y - m.cy), to = AngleOf(end.x - m.cx, end.y - m.cy);
    if (dc.st.arcDirection == AD_CLOCKWISE)
        std::swap(from, to);
    const bool pen = !NullPen(dc.st.pen);
    const int w = pen ? PenWidth(dc.st.pen) : 1;
    auto inSector = [&](i64 x, i64 y) {
        return InSweep(AngleOf(double(x) + 0.5 - m.cx, double(y) + 0.5 - m.cy), from, to);
    };
    // The sector cuts a row into runs; each is found pixel by pixel, but
    // only over the part of the row inside both ellipse and clip.
    auto sectorRuns = [&](Painter& p, i64 y, i64 a, i64 b, auto&& run) {
        if (!p.ClipRun(y, a, b))
            return;
        i64 open = a;
        bool in = false;
        for (i64 x = a; x < b; ++x) {
            const bool s = inSector(x, y);
            if (s && !in)
                open = x;
            else if (!s && in)
                run(open, x);
            in = s;
        }
        if (in)
            run(open, b);
    };
    if (kind == 1 && !NullBrush(dc.st.brush)) {
        Painter p(dc);
        i64 y0, y1;
        if (ClipRows(p, box.top, box.bottom, y0, y1))
            for (i64 y = y0; y < y1; ++y) {
                const auto [a, b] = m.InnerRow(y, w);
                sectorRuns(p, y, a, b, [&](i64 x0, i64 x1) { BrushRun(p, dc, dc.st.brush, y, x0, x1, true); });
            }
    }
    if (!pen)
        return;
    {
        Painter p(dc);
        const std::uint32_t c = ToPixel(dc.st.pen->pen.lopnColor);
        i64 y0, y1;
        if (ClipRows(p, box.top, box.bottom, y0, y1))
            for (i64 y = y0; y < y1; ++y) {
                const auto [a, b] = m.Row(y);
                const auto [ia, ib] = m.InnerRow(y, w);
                Outside(a, b, ia, ib, [&](i64 e0, i64 e1) {
                    sectorRuns(p, y, e0, e1, [&](i64 x0, i64 x1) { p.RunRop2(y, x0, x1, c); });
                });
            }
    }
    if (kind == 1) {
        auto onEllipse = [&](double a) {
            return POINT{static_cast<LONG>(std::lround(m.cx + (m.rx - 0.5) * std::cos(a) - 0.5)),
                         static_cast<LONG>(std::lround(m.cy - (m.ry - 0.5) * std::sin(a) - 0.5))};
        };
        const POINT centre{static_cast<LONG>(m.cx), static_cast<LONG>(m.cy)};
        const POINT a[2] = {onEllipse(from), centre};
        const POINT b[2] = {centre, onEllipse(to)};
        Polyline(dc, a, 2, false);
        Polyline(dc, b, 2, false);
    }
}

COLORREF SetPixel(DcImpl& dc, int x, int y, COLORREF c)
{
    Painter p(dc);
    if (!p.In(x, y))
        return CLR_INVALID;
    p.Put(x, y, ToPixel(c));
    return ToColorRef(p.At(x, y));
}

COLORREF GetPixel(DcImpl& dc, int x, int y)
{
    Painter p(dc);
    if (!p.In(x, y))
        return CLR_INVALID;
    return ToColorRef(p.At(x, y));
}

void DrawMasked(DcImpl& dc, int x, int y, int w, int h, const Image& img, MaskedMode mode)
{
    if (w <= 0 || h <= 0 || img.width <= 0 || img.height <= 0)
        return;
    Painter p(dc);
    const RECT& c = p.Clip();
    const i64 yy0 = std::max<i64>(0, i64(c.top) - y), yy1 = std::min<i64>(h, i64(c.bottom) - y);
    const i64 xx0 = std::max<i64>(0, i64(c.left) - x), xx1 = std::min<i64>(w, i64(c.right) - x);
    for (i64 yy = yy0; yy < yy1; ++yy) {
        const i64 sy = yy * img.height / h;
        for (i64 xx = xx0; xx < xx1; ++xx) {
            const i64 sx = xx * img.width / w;
            const std::uint32_t s = img.px[static_cast<std::size_t>(sy) * img.width + static_cast<std::size_t>(sx)];
            const bool opaque = (s >> 24) != 0;
            switch (mode) {
            case MaskedMode::kMasked:
                if (opaque)
                    p.Put(x + xx, y + yy, s);
                break;
            case MaskedMode::kMaskOnly:
                if (opaque)
                    p.Put(x + xx, y + yy, 0xff000000u);
                break;
            case MaskedMode::kImageOnly: p.Put(x + xx, y + yy, opaque ? s : 0xff000000u); break;
            }
        }
    }
}

Image Grab(DcImpl& dc, int x, int y, int w, int h, bool* mono, POINT* offset)
{
    Image img;
    Surface& s = *dc.surface;
    std::lock_guard g(s.lock);
    if (mono)
        *mono = s.mono;
    // Only the part on the surface is copied: the rest reads as black.
    const i64 x0 = std::max<i64>(x, 0), y0 = std::max<i64>(y, 0);
    const i64 x1 = std::min<i64>(i64(x) + std::max(w, 0), s.width), y1 = std::min<i64>(i64(y) + std::max(h, 0), s.height);
    if (offset)
        *offset = {static_cast<LONG>(x0 - x), static_cast<LONG>(y0 - y)};
    if (x0 >= x1 || y0 >= y1)
        return img;
    img.width = static_cast<int>(x1 - x0);
    img.height = static_cast<int>(y1 - y0);
    img.px.resize(static_cast<std::size_t>(img.width) * img.height);
    for (int yy = 0; yy < img.height; ++yy)
        std::copy_n(&s.px[static_cast<std::size_t>(y0 + yy) * s.width + static_cast<std::size_t>(x0)], img.width,
                    &img.px[static_cast<std::size_t>(yy) * img.width]);
    return img;
}

bool Blit(DcImpl& dst, int x0, int y0, int w0, int h0, const Image* src, int sx0, int sy0, int sw0, int sh0,
          DWORD rop, bool srcMono, COLORREF srcBk)
{
    if (UsesSource(rop) && !src)
        return false;
    if (w0 == 0 || h0 == 0)
        return true;
    // Negative extents mirror: walk the destination forward and the source
    // in the matching direction.
    i64 x = x0, y = y0, w = w0, h = h0, sx = sx0, sy = sy0, sw = sw0, sh = sh0;
    const bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    if (sw < 0) {
        sx += sw;
        sw = -sw;
    }
    if (sh < 0) {
        sy += sh;
        sh = -sh;
    }
    const bool usePattern = UsesPattern(rop);
    Painter p(dst);
    const bool dstMono = p.S().mono;
    const std::uint32_t white = 0xffffffffu, black = 0xff000000u;
    const std::uint32_t srcBkPx = ToPixel(srcBk) & kRgb;
    const std::uint32_t dstBkPx = ToPixel(dst.st.bkColor), dstTextPx = ToPixel(dst.st.textColor);
    const RECT& c = p.Clip();
    const i64 yy0 = std::max<i64>(0, c.top - y), yy1 = std::min<i64>(h, c.bottom - y);
    const i64 xx0 = std::max<i64>(0, c.left - x), xx1 = std::min<i64>(w, c.right - x);
    if (yy0 >= yy1 || xx0 >= xx1)
        return true;
    // A plain copy of the same size: rows are moved, not pixels mixed.
    if ((rop >> 16) == 0xCC && src && sw == w && sh == h && !flipX && !flipY && !dstMono && !srcMono) {
        for (i64 yy = yy0; yy < yy1; ++yy) {
            std::uint32_t* d = &p.At(x + xx0, y + yy);
            const i64 py = sy + yy;
            // Source columns sx + xx0 .. sx + xx1: black where off the image.
            i64 a = xx1, b = xx1;
            if (py >= 0 && py < src->height) {
                a = std::clamp<i64>(-sx, xx0, xx1);
                b = std::clamp<i64>(src->width - sx, a, xx1);
            }
            std::fill(d, d + (a - xx0), black);
            const std::uint32_t* s = a < b ? &src->px[static_cast<std::size_t>(py) * src->width +
                                                      static_cast<std::size_t>(sx + a)]
                                           : nullptr;
            for (i64 i = 0; i < b - a; ++i)
                d[a - xx0 + i] = s[i] | 0xff000000u;
            std::fill(d + (b - xx0), d + (xx1 - xx0), black);
        }
        p.MarkRect(x + xx0, y + yy0, x + xx1, y + yy1);
        return true;
    }
    // A stretched plain copy (a display showing a frame at another size):
    // the same nearest source pixels as the walk below, but each column's
    // source found once per call and each row's once per row.
    if ((rop >> 16) == 0xCC && src && !dstMono && !srcMono) {
        // Source column of each destination column, or -1 off the image.
        std::vector<i64> columns(static_cast<std::size_t>(xx1 - xx0));
        for (i64 xx = xx0; xx < xx1; ++xx) {
            i64 ix = xx * sw / w;
            if (flipX)
                ix = sw - 1 - ix;
            const i64 px = sx + ix;
            columns[static_cast<std::size_t>(xx - xx0)] = px >= 0 && px < src->width ? px : -1;
        }
        for (i64 yy = yy0; yy < yy1; ++yy) {
            std::uint32_t* d = &p.At(x + xx0, y + yy);
            i64 iy = yy * sh / h;
            if (flipY)
                iy = sh - 1 - iy;
            const i64 py = sy + iy;
            if (py < 0 || py >= src->height) {
                std::fill(d, d + (xx1 - xx0), black);
                continue;
            }
            const std::uint32_t* row = &src->px[static_cast<std::size_t>(py) * src->width];
            for (std::size_t i = 0; i < columns.size(); ++i)
                d[i] = columns[i] < 0 ? black : row[columns[i]] | 0xff000000u;
        }
        p.MarkRect(x + xx0, y + yy0, x + xx1, y + yy1);
        return true;
    }
    for (i64 yy = yy0; yy < yy1; ++yy) {
        const i64 dy = y + yy;
        for (i64 xx = xx0; xx < xx1; ++xx) {
            const i64 dx = x + xx;
            std::uint32_t s = 0, pat = 0;
            if (src) {
                i64 ix = xx * sw / w;
                i64 iy = yy * sh / h;
                if (flipX)
                    ix = sw - 1 - ix;
                if (flipY)
                    iy = sh - 1 - iy;
                const i64 px = sx + ix, py = sy + iy;
                s = (px >= 0 && px < src->width && py >= 0 && py < src->height)
                        ? src->px[static_cast<std::size_t>(py) * src->width + static_cast<std::size_t>(px)]
                        : black;
                // Colour to monochrome: the source background becomes white;
                // monochrome to colour: white takes the background colour and
                // black the text colour of the destination.
                if (dstMono && !srcMono)
                    s = (s & kRgb) == srcBkPx ? white : black;
                else if (srcMono && !dstMono)
                    s = (s & kRgb) ? dstBkPx : dstTextPx;
            }
            if (usePattern && !BrushPixel(dst, dst.st.brush, dx, dy, pat))
                pat = 0;
            p.PutRop3(dx, dy, pat, s, rop);
        }
    }
    return true;
}

bool CopyDib24(DcImpl& dc, int x, int y, int w, int h, const unsigned char* bits, int dibWidth, int dibHeight,
               bool bottomUp, int sx, int sy)
{
    Painter p(dc);
    if (p.S().mono)
        return false;
    if (w <= 0 || h <= 0)
        return true;
    const std::size_t stride = (static_cast<std::size_t>(dibWidth) * 24 + 31) / 32 * 4;
    const RECT& c = p.Clip();
    const i64 yy0 = std::max<i64>(0, i64(c.top) - y), yy1 = std::min<i64>(h, i64(c.bottom) - y);
    const i64 xx0 = std::max<i64>(0, i64(c.left) - x), xx1 = std::min<i64>(w, i64(c.right) - x);
    if (yy0 >= yy1 || xx0 >= xx1)
        return true;
    const std::uint32_t black = 0xff000000u;
    for (i64 yy = yy0; yy < yy1; ++yy) {
        std::uint32_t* d = &p.At(x + xx0, y + yy);
        const i64 py = i64(sy) + yy;
        i64 a = xx1, b = xx1;
        if (py >= 0 && py < dibHeight) {
            a = std::clamp<i64>(-i64(sx), xx0, xx1);
            b = std::clamp<i64>(i64(dibWidth) - sx, a, xx1);
        }
        std::fill(d, d + (a - xx0), black);
        if (a < b) {
            const unsigned char* row = bits + static_cast<std::size_t>(bottomUp ? dibHeight - 1 - py : py) * stride +
                                       static_cast<std::size_t>(sx + a) * 3;
            Bgr24ToPixels(row, d + (a - xx0), b - a);
        }
        std::fill(d + (b - xx0), d + (xx1 - xx0), black);
    }
    p.MarkRect(x + xx0, y + yy0, x + xx1, y + yy1);
    return true;
}

namespace {

// `over` laid on `under` at coverage a of 255, per channel, rounded.
std::uint32_t Blend(std::uint32_t under, std::uint32_t over, unsigned a)
{
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned u = (under >> shift) & 0xffu, o = (over >> shift) & 0xffu;
        out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

void TextRun(DcImpl& dc, int x, int y, const char* text, int n, const RECT* clip, bool opaqueBox)
{
    auto font = FontOf(dc.st.font);
    const TEXTMETRIC& tm = font->Metrics();
    const int width = font->TextWidth(text, n);
    const UINT align = dc.st.textAlign;
    i64 left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    i64 baseline = i64(y) + tm.tmAscent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (align & TA_BOTTOM)
        baseline = i64(y) - tm.tmDescent;
    Painter p(dc);
    if (clip)
        p.Intersect(*clip);
    if (opaqueBox && dc.st.bkMode == OPAQUE) {
        const std::uint32_t bk = ToPixel(dc.st.bkColor);
        for (i64 yy = baseline - tm.tmAscent; yy < baseline + tm.tmDescent; ++yy)
            p.RunPut(yy, left, left + width, bk);
    }
    const TextMask m = font->Render(text, n);
    const std::uint32_t fg = ToPixel(dc.st.textColor);
    // Text is smoothed where the font asks for it, and in menu items, which
    // sit beside the menu bar's text that Qt smooths; a monochrome bitmap (a
    // mask) always gets whole pixels.
    const BYTE quality = dc.st.font ? dc.st.font->font.lfQuality : DEFAULT_QUALITY;
    const bool smooth = dc.smoothText || quality == ANTIALIASED_QUALITY || quality == CLEARTYPE_QUALITY;
    const bool mono = p.S().mono || !smooth;
    for (int yy = 0; yy < m.height; ++yy)
        for (int xx = 0; xx < m.width; ++xx) {
            const std::size_t i = static_cast<std::size_t>(yy) * m.width + xx;
            const i64 dx = left + m.left + xx, dy = baseline + m.top + yy;
            if (mono) {
                if (m.on[i])
                    p.Put(dx, dy, fg);
            } else if (const unsigned a = m.cover[i]; a == 255) {
                p.Put(dx, dy, fg);
            } else if (a != 0 && p.In(dx, dy)) {
                p.Put(dx, dy, Blend(p.At(dx, dy), fg, a));
            }
        }
    auto rule = [&](i64 row) { p.RunPut(row, left, left + width, fg); };
    if (font->Underline())
        rule(baseline + std::max<LONG>(1, tm.tmDescent / 2));
    if (font->StrikeOut())
        rule(baseline - tm.tmAscent / 3);
}

std::vector<POINT> FlattenBezier(const POINT* pts, int n)
{
    std::vector<POINT> out;
    if (n < 1)
        return out;
    out.push_back(pts[0]);
    for (int i = 0; i + 3 < n; i += 3) {
        const POINT p0 = pts[i], p1 = pts[i + 1], p2 = pts[i + 2], p3 = pts[i + 3];
        const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                           std::hypot(p3.x - p2.x, p3.y - p2.y);
        const int steps = static_cast<int>(std::clamp(len / 4, 2.0, 256.0));
        for (int k = 1; k <= steps; ++k) {
            const double t = double(k) / steps, u = 1 - t;
            const double bx = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            const double by = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            const POINT q{static_cast<LONG>(std::lround(bx)), static_cast<LONG>(std::lround(by))};
            if (q.x != out.back().x || q.y != out.back().y)
                out.push_back(q);
        }
    }
    return out;
}

} // namespace qn::gdi
