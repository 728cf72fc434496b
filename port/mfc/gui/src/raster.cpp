#include "raster.h"

#include <algorithm>
#include <cmath>
#include <mutex>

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

// Holds the surface lock and the effective clip for one primitive.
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
    bool In(int x, int y) const { return x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom; }
    std::uint32_t& At(int x, int y) { return s_.px[static_cast<std::size_t>(y) * s_.width + x]; }
    std::uint32_t Fit(std::uint32_t p) const
    {
        if (!s_.mono)
            return p | 0xff000000u;
        const unsigned lum = ((p >> 16) & 0xff) * 30 + ((p >> 8) & 0xff) * 59 + (p & 0xff) * 11;
        return lum >= 12800 ? 0xffffffffu : 0xff000000u;
    }
    void Put(int x, int y, std::uint32_t p)
    {
        if (!In(x, y))
            return;
        At(x, y) = Fit(p);
        touched_ = true;
    }
    void PutRop2(int x, int y, std::uint32_t p)
    {
        if (!In(x, y))
            return;
        std::uint32_t& d = At(x, y);
        d = Fit(Rop2(dc_.st.rop2, Fit(p), d));
        touched_ = true;
    }
    void PutRop3(int x, int y, std::uint32_t p, std::uint32_t s, DWORD rop)
    {
        if (!In(x, y))
            return;
        std::uint32_t& d = At(x, y);
        d = Fit(Rop3(rop, Fit(p), s, d));
        touched_ = true;
    }
    const RECT& Clip() const { return clip_; }
    Surface& S() { return s_; }

private:
    DcImpl& dc_;
    Surface& s_;
    std::unique_lock<std::recursive_mutex> lock_;
    RECT clip_{};
    bool touched_ = false;
};

bool HatchBit(int hatch, int x, int y)
{
    x &= 7;
    y &= 7;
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
bool BrushPixel(const DcImpl& dc, const GdiObject* b, int x, int y, std::uint32_t& out)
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

// Bresenham from a to b, b itself not included, following the pen's style
// from `count` on.
void Segment(Stroke& st, POINT a, POINT b, const std::vector<int>* pattern, long& count)
{
    int x = a.x, y = a.y;
    const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    const int steps = std::max(dx, dy);
    long period = 0;
    if (pattern)
        for (int v : *pattern)
            period += v;
    int err = (dx > dy ? dx : -dy) / 2;
    for (int i = 0; i < steps; ++i) {
        bool on = true;
        if (pattern) {
            long pos = count % period;
            std::size_t k = 0;
            while (pos >= (*pattern)[k]) {
                pos -= (*pattern)[k];
                ++k;
            }
            on = (k % 2) == 0;
        }
        ++count;
        (on ? st.on : st.off).push_back({x, y});
        const int e2 = err;
        if (e2 > -dx) {
            err -= dy;
            x += sx;
        }
        if (e2 < dy) {
            err += dx;
            y += sy;
        }
    }
}

void ApplyStroke(DcImpl& dc, Stroke& st)
{
    const GdiObject* pen = dc.st.pen;
    const int w = PenWidth(pen);
    Painter p(dc);
    const std::uint32_t color = ToPixel(pen->pen.lopnColor);
    if (w > 1) {
        // A wide line is one shape: each pixel is hit once whatever the mode.
        std::vector<POINT> all;
        const int lo = -(w / 2), hi = lo + w;
        for (const POINT& q : st.on)
            for (int yy = lo; yy < hi; ++yy)
                for (int xx = lo; xx < hi; ++xx)
                    all.push_back({q.x + xx, q.y + yy});
        std::sort(all.begin(), all.end(), [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        all.erase(std::unique(all.begin(), all.end(), [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; }),
                  all.end());
        for (const POINT& q : all)
            p.PutRop2(q.x, q.y, color);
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

void FillSpans(DcImpl& dc, const std::vector<RECT>& spans, const GdiObject* brush, bool useRop2)
{
    Painter p(dc);
    for (const RECT& s : spans) {
        const int y = s.top;
        for (int x = s.left; x < s.right; ++x) {
            std::uint32_t c;
            if (!BrushPixel(dc, brush, x, y, c))
                continue;
            if (useRop2)
                p.PutRop2(x, y, c);
            else
                p.Put(x, y, c);
        }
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
        cx = (b.left + b.right) / 2.0;
        cy = (b.top + b.bottom) / 2.0;
        rx = (b.right - b.left) / 2.0;
        ry = (b.bottom - b.top) / 2.0;
    }
    bool Inside(int x, int y, double shrink = 0) const
    {
        const double ax = rx - shrink, ay = ry - shrink;
        if (ax <= 0 || ay <= 0)
            return false;
        const double dx = (x + 0.5 - cx) / ax, dy = (y + 0.5 - cy) / ay;
        return dx * dx + dy * dy <= 1.0;
    }
    bool Edge(int x, int y, int width) const
    {
        if (!Inside(x, y))
            return false;
        if (width > 1)
            return !Inside(x, y, width);
        return !Inside(x - 1, y) || !Inside(x + 1, y) || !Inside(x, y - 1) || !Inside(x, y + 1);
    }
};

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
    Stroke st;
    long count = 0;
    const auto* pattern = StylePattern(dc.st.pen);
    for (int i = 0; i + 1 < n; ++i)
        Segment(st, pts[i], pts[i + 1], pattern, count);
    if (closed && (pts[n - 1].x != pts[0].x || pts[n - 1].y != pts[0].y))
        Segment(st, pts[n - 1], pts[0], pattern, count);
    ApplyStroke(dc, st);
}

void FillPolygon(DcImpl& dc, const POINT* pts, int n)
{
    if (n < 3 || NullBrush(dc.st.brush))
        return;
    int ymin = pts[0].y, ymax = pts[0].y;
    for (int i = 1; i < n; ++i) {
        ymin = std::min<int>(ymin, pts[i].y);
        ymax = std::max<int>(ymax, pts[i].y);
    }
    // Pixel centres are the integer points, as for lines, so the fill meets
    // the outline; left and top edges are in, right and bottom edges out.
    std::vector<RECT> spans;
    for (int y = ymin; y < ymax; ++y) {
        const double yc = y;
        std::vector<std::pair<double, int>> xs;
        for (int i = 0; i < n; ++i) {
            const POINT a = pts[i], b = pts[(i + 1) % n];
            if (a.y == b.y)
                continue;
            const bool up = a.y < b.y;
            const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            if (yc < y0 || yc >= y1)
                continue;
            xs.push_back({a.x + (yc - a.y) * (b.x - a.x) / double(b.y - a.y), up ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += xs[k].second;
            const bool inside = dc.st.polyFillMode == WINDING ? wind != 0 : (k % 2) == 0;
            if (!inside)
                continue;
            const int x0 = static_cast<int>(std::ceil(xs[k].first));
            const int x1 = static_cast<int>(std::ceil(xs[k + 1].first));
            if (x1 > x0)
                spans.push_back({x0, y, x1, y + 1});
        }
    }
    FillSpans(dc, spans, dc.st.brush, true);
}

void Rectangle(DcImpl& dc, RECT r)
{
    r = Normalized(r);
    const bool pen = !NullPen(dc.st.pen);
    if (!NullBrush(dc.st.brush)) {
        std::vector<RECT> spans;
        const int w = pen ? PenWidth(dc.st.pen) : 0;
        const RECT in = pen ? RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}
                            : RECT{r.left, r.top, r.right - 1, r.bottom - 1};
        for (int y = in.top; y < in.bottom; ++y)
            if (in.right > in.left)
                spans.push_back({in.left, y, in.right, y + 1});
        FillSpans(dc, spans, dc.st.brush, true);
    }
    if (!pen || r.right - r.left < 1 || r.bottom - r.top < 1)
        return;
    const int w = PenWidth(dc.st.pen);
    if (w > 1) {
        // Wide outlines stay inside the rectangle.
        std::vector<RECT> spans;
        for (int y = r.top; y < r.bottom; ++y) {
            if (y < r.top + w || y >= r.bottom - w) {
                spans.push_back({r.left, y, r.right, y + 1});
            } else {
                spans.push_back({r.left, y, std::min<int>(r.left + w, r.right), y + 1});
                spans.push_back({std::max<int>(r.right - w, r.left + w), y, r.right, y + 1});
            }
        }
        GdiObject solid;
        solid.kind = Kind::Brush;
        solid.brush = {BS_SOLID, dc.st.pen->pen.lopnColor, 0};
        FillSpans(dc, spans, &solid, true);
        return;
    }
    const POINT pts[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                          {r.left, r.bottom - 1}, {r.left, r.top}};
    if (r.right - r.left == 1 || r.bottom - r.top == 1) {
        Painter p(dc);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                p.PutRop2(x, y, ToPixel(dc.st.pen->pen.lopnColor));
        return;
    }
    Polyline(dc, pts, 5, false);
}

void FillRectBrush(DcImpl& dc, RECT r, const GdiObject* brush)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    std::vector<RECT> spans;
    for (int y = r.top; y < r.bottom; ++y)
        spans.push_back({r.left, y, r.right, y + 1});
    FillSpans(dc, spans, brush, false);
}

void FrameRectBrush(DcImpl& dc, RECT r, const GdiObject* brush)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    std::vector<RECT> spans;
    for (int y = r.top; y < r.bottom; ++y) {
        if (y == r.top || y == r.bottom - 1) {
            spans.push_back({r.left, y, r.right, y + 1});
        } else {
            spans.push_back({r.left, y, r.left + 1, y + 1});
            if (r.right - 1 > r.left)
                spans.push_back({r.right - 1, y, r.right, y + 1});
        }
    }
    FillSpans(dc, spans, brush, false);
}

void InvertFocusFrame(DcImpl& dc, RECT r)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // A dotted frame by inversion: every other pixel of the border, each
    // border pixel at most once, so a second call restores the pixels.
    Painter p(dc);
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0 && p.In(x, y))
            p.Put(x, y, ~p.At(x, y));
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
}

void EllipseShape(DcImpl& dc, RECT box, bool fill)
{
    box = Normalized(box);
    if (box.right - box.left < 1 || box.bottom - box.top < 1)
        return;
    const EllipseMask m(box);
    const bool pen = !NullPen(dc.st.pen);
    const int w = pen ? PenWidth(dc.st.pen) : 0;
    if (fill && !NullBrush(dc.st.brush)) {
        std::vector<RECT> spans;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (m.Inside(x, y) && !(pen && m.Edge(x, y, w)))
                    spans.push_back({x, y, x + 1, y + 1});
        FillSpans(dc, spans, dc.st.brush, true);
    }
    if (!pen)
        return;
    Painter p(dc);
    const std::uint32_t c = ToPixel(dc.st.pen->pen.lopnColor);
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (m.Edge(x, y, w))
                p.PutRop2(x, y, c);
}

void ArcShape(DcImpl& dc, RECT box, POINT start, POINT end, int kind)
{
    box = Normalized(box);
    if (box.right - box.left < 1 || box.bottom - box.top < 1)
        return;
    const EllipseMask m(box);
    double from = AngleOf(start.x - m.cx, start.y - m.cy), to = AngleOf(end.x - m.cx, end.y - m.cy);
    if (dc.st.arcDirection == AD_CLOCKWISE)
        std::swap(from, to);
    const bool pen = !NullPen(dc.st.pen);
    const int w = pen ? PenWidth(dc.st.pen) : 1;
    auto inSector = [&](int x, int y) { return InSweep(AngleOf(x + 0.5 - m.cx, y + 0.5 - m.cy), from, to); };
    if (kind == 1 && !NullBrush(dc.st.brush)) {
        std::vector<RECT> spans;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (m.Inside(x, y) && !m.Edge(x, y, w) && inSector(x, y))
                    spans.push_back({x, y, x + 1, y + 1});
        FillSpans(dc, spans, dc.st.brush, true);
    }
    if (!pen)
        return;
    {
        Painter p(dc);
        const std::uint32_t c = ToPixel(dc.st.pen->pen.lopnColor);
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (m.Edge(x, y, w) && inSector(x, y))
                    p.PutRop2(x, y, c);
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
    for (int yy = 0; yy < h; ++yy) {
        const int sy = static_cast<int>(static_cast<long long>(yy) * img.height / h);
        for (int xx = 0; xx < w; ++xx) {
            if (!p.In(x + xx, y + yy))
                continue;
            const int sx = static_cast<int>(static_cast<long long>(xx) * img.width / w);
            const std::uint32_t s = img.px[static_cast<std::size_t>(sy) * img.width + sx];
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

Image Grab(DcImpl& dc, int x, int y, int w, int h, bool* mono)
{
    Image img;
    img.width = std::max(w, 0);
    img.height = std::max(h, 0);
    img.px.assign(static_cast<std::size_t>(img.width) * img.height, 0xff000000u);
    Surface& s = *dc.surface;
    std::lock_guard g(s.lock);
    if (mono)
        *mono = s.mono;
    for (int yy = 0; yy < img.height; ++yy) {
        const int sy = y + yy;
        if (sy < 0 || sy >= s.height)
            continue;
        for (int xx = 0; xx < img.width; ++xx) {
            const int sx = x + xx;
            if (sx >= 0 && sx < s.width)
                img.px[static_cast<std::size_t>(yy) * img.width + xx] = s.px[static_cast<std::size_t>(sy) * s.width + sx];
        }
    }
    return img;
}

bool Blit(DcImpl& dst, int x, int y, int w, int h, const Image* src, int sx, int sy, int sw, int sh, DWORD rop,
          bool srcMono, COLORREF srcBk)
{
    if (UsesSource(rop) && !src)
        return false;
    if (w == 0 || h == 0)
        return true;
    // Negative extents mirror: walk the destination forward and the source
    // in the matching direction.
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
    for (int yy = 0; yy < h; ++yy) {
        const int dy = y + yy;
        for (int xx = 0; xx < w; ++xx) {
            const int dx = x + xx;
            if (!p.In(dx, dy))
                continue;
            std::uint32_t s = 0, pat = 0;
            if (src) {
                int ix = static_cast<int>(static_cast<long long>(xx) * sw / w);
                int iy = static_cast<int>(static_cast<long long>(yy) * sh / h);
                if (flipX)
                    ix = sw - 1 - ix;
                if (flipY)
                    iy = sh - 1 - iy;
                const int px = sx + ix, py = sy + iy;
                s = (px >= 0 && px < src->width && py >= 0 && py < src->height)
                        ? src->px[static_cast<std::size_t>(py) * src->width + px]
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
    if ((align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (align & TA_RIGHT)
        x -= width;
    int baseline = y + tm.tmAscent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (align & TA_BOTTOM)
        baseline = y - tm.tmDescent;
    Painter p(dc);
    if (clip)
        p.Intersect(*clip);
    if (opaqueBox && dc.st.bkMode == OPAQUE) {
        const std::uint32_t bk = ToPixel(dc.st.bkColor);
        for (int yy = baseline - tm.tmAscent; yy < baseline + tm.tmDescent; ++yy)
            for (int xx = x; xx < x + width; ++xx)
                p.Put(xx, yy, bk);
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
            const int dx = x + m.left + xx, dy = baseline + m.top + yy;
            if (mono) {
                if (m.on[i])
                    p.Put(dx, dy, fg);
            } else if (const unsigned a = m.cover[i]; a == 255) {
                p.Put(dx, dy, fg);
            } else if (a != 0 && p.In(dx, dy)) {
                p.Put(dx, dy, Blend(p.At(dx, dy), fg, a));
            }
        }
    auto rule = [&](int row) {
        for (int xx = x; xx < x + width; ++xx)
            p.Put(xx, row, fg);
    };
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
        const int steps = std::clamp(static_cast<int>(len / 4), 2, 256);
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
