#include "QnPixelRows.h"
#include "QnRowPaths.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::atomic<bool> g_rowPaths{true};

inline BYTE Limit(std::int64_t v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Every channel byte of every pixel through f(pixel bytes).
template <class F>
void EachPixel(const QnPixelRows& rows, F f)
{
    const int bpp = rows.bytesPerPixel;
    for (int y = 0; y < rows.height; ++y) {
        BYTE* p = rows.Row(y);
        for (int x = 0; x < rows.width; ++x, p += bpp)
            f(p);
    }
}

// Every channel byte through f, row by row as a run of bytes, so arithmetic
// f vectorises; the fourth byte of a 32-bit pixel is passed over.
template <class F>
void EachChannelByte(const QnPixelRows& rows, F f)
{
    const int length = rows.width * rows.bytesPerPixel;
    for (int y = 0; y < rows.height; ++y) {
        BYTE* __restrict row = rows.Row(y);
        if (rows.bytesPerPixel == 3) {
            for (int i = 0; i < length; ++i)
                row[i] = f(row[i]);
        } else {
            for (int i = 0; i < length; ++i)
                row[i] = (i & 3) == 3 ? row[i] : f(row[i]);
        }
    }
}

// The outermost rows and columns (all of a frame under 3 x 3) black.
void BlackBorder(const QnPixelRows& rows)
{
    const int w = rows.width, h = rows.height, bpp = rows.bytesPerPixel;
    auto blacken = [&](int x, int y) { std::memset(rows.Row(y) + static_cast<std::ptrdiff_t>(x) * bpp, 0, 3); };
    if (w < 3 || h < 3) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                blacken(x, y);
        return;
    }
    for (int x = 0; x < w; ++x) {
        blacken(x, 0);
        blacken(x, h - 1);
    }
    for (int y = 1; y < h - 1; ++y) {
        blacken(0, y);
        blacken(w - 1, y);
    }
}

// out[i] = op(nine bytes around byte i) for the channel bytes of the inner
// pixels of one row; up, mid, down are copies of the rows as they came. D is
// the distance between horizontally neighbouring bytes of one channel.
template <int D, class Op>
void FilterRow(const BYTE* __restrict up, const BYTE* __restrict mid, const BYTE* __restrict down, BYTE* __restrict out,
               int width, Op op)
{
    const int end = (width - 1) * D;
    for (int i = D; i < end; ++i)
        out[i] = op(up[i - D], up[i], up[i + D], mid[i - D], mid[i], mid[i + D], down[i - D], down[i], down[i + D]);
}

// A window of three source rows moves down the frame, so each row is copied
// once and results are written in place.
template <int D, class Op>
void Filter3x3(const QnPixelRows& rows, Op op)
{
    const int w = rows.width, h = rows.height;
    if (w >= 3 && h >= 3) {
        const size_t length = static_cast<size_t>(w) * D;
        std::vector<BYTE> buffer(4 * length);
        BYTE* a = buffer.data();
        BYTE* b = a + length;
        BYTE* c = b + length;
        BYTE* out = c + length;
        std::memcpy(a, rows.Row(0), length);
        std::memcpy(b, rows.Row(1), length);
        for (int y = 1; y < h - 1; ++y) {
            std::memcpy(c, rows.Row(y + 1), length);
            FilterRow<D>(a, b, c, out, w, op);
            BYTE* row = rows.Row(y);
            if (D == 3) {
                std::memcpy(row + 3, out + 3, length - 6);
            } else {
                for (int x = 1; x < w - 1; ++x)
                    std::memcpy(row + 4 * x, out + 4 * x, 3);
            }
            BYTE* t = a;
            a = b;
            b = c;
            c = t;
        }
    }
    BlackBorder(rows);
}

template <class Op>
void Filter3x3(const QnPixelRows& rows, Op op)
{
    if (rows.bytesPerPixel == 3)
        Filter3x3<3>(rows, op);
    else
        Filter3x3<4>(rows, op);
}

inline void Order(BYTE& a, BYTE& b)
{
    const BYTE low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// The fifth smallest of nine by a fixed exchange network (no branches, so
// whole rows are done with vector min and max).
inline BYTE Median9(BYTE p0, BYTE p1, BYTE p2, BYTE p3, BYTE p4, BYTE p5, BYTE p6, BYTE p7, BYTE p8)
{
    Order(p1, p2); Order(p4, p5); Order(p7, p8);
    Order(p0, p1); Order(p3, p4); Order(p6, p7);
    Order(p1, p2); Order(p4, p5); Order(p7, p8);
    Order(p0, p3); Order(p5, p8); Order(p4, p7);
    Order(p3, p6); Order(p1, p4); Order(p2, p5);
    Order(p4, p7); Order(p4, p2); Order(p6, p4);
    Order(p4, p2);
    return p4;
}

} // namespace

void QnSetRowPathsForTest(bool enabled) { g_rowPaths.store(enabled, std::memory_order_relaxed); }

bool QnGetPixelRows(CDib* image, QnPixelRows& rows)
{
    if (!g_rowPaths.load(std::memory_order_relaxed) || image == NULL || image->m_lpbi == NULL)
        return false;
    const BITMAPINFOHEADER* h = image->m_lpbi;
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biCompression != BI_RGB ||
        (h->biBitCount != 24 && h->biBitCount != 32) || h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == INT_MIN)
        return false;
    // The same bounds the per-pixel path checks: every row inside the block.
    const std::int64_t bytes = static_cast<std::int64_t>(GlobalSize(image->m_hDib));
    const std::int64_t rowBytes = (static_cast<std::int64_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4;
    const std::int64_t height = h->biHeight < 0 ? -static_cast<std::int64_t>(h->biHeight) : h->biHeight;
    const std::int64_t start = static_cast<std::int64_t>(h->biSize) + PaletteSize(h);
    if (start > bytes || rowBytes * height > bytes - start)
        return false;
    BYTE* bits = reinterpret_cast<BYTE*>(image->m_lpbi) + start;
    rows.width = h->biWidth;
    rows.height = static_cast<int>(height);
    rows.bytesPerPixel = h->biBitCount / 8;
    if (h->biHeight < 0) {
        rows.top = bits;
        rows.step = static_cast<std::ptrdiff_t>(rowBytes);
    } else {
        rows.top = bits + (height - 1) * rowBytes;
        rows.step = -static_cast<std::ptrdiff_t>(rowBytes);
    }
    return true;
}

void QnRowsApplyTables(const QnPixelRows& rows, const BYTE red[256], const BYTE green[256], const BYTE blue[256])
{
    if (red == green && green == blue) {
        EachChannelByte(rows, [red](BYTE v) { return red[v]; });
        return;
    }
    EachPixel(rows, [&](BYTE* p) {
        p[0] = blue[p[0]];
        p[1] = green[p[1]];
        p[2] = red[p[2]];
    });
}

void QnRowsApplyTablesExceptBlack(const QnPixelRows& rows, const BYTE red[256], const BYTE green[256],
                                  const BYTE blue[256])
{
    EachPixel(rows, [&](BYTE* p) {
        if ((p[0] | p[1] | p[2]) == 0)
            return;
        p[0] = blue[p[0]];
        p[1] = green[p[1]];
        p[2] = red[p[2]];
    });
}

void QnRowsGrey(const QnPixelRows& rows)
{
    const int bpp = rows.bytesPerPixel;
    for (int y = 0; y < rows.height; ++y) {
        BYTE* __restrict p = rows.Row(y);
        for (int x = 0; x < rows.width; ++x, p += bpp) {
            const unsigned grey = (30u * p[2] + 59u * p[1] + 11u * p[0]) / 100u;
            p[0] = p[1] = p[2] = static_cast<BYTE>(grey);
        }
    }
}

void QnRowsColourFilter(const QnPixelRows& rows, int channel, int t)
{
    // Memory order is blue, green, red.
    const int k = 2 - channel;
    EachPixel(rows, [&](BYTE* p) {
        const int c = p[k];
        if (!(c >= t && c >= p[0] && c >= p[1] && c >= p[2]))
            p[0] = p[1] = p[2] = 255;
    });
}

void QnRowsNegate(const QnPixelRows& rows)
{
    EachChannelByte(rows, [](BYTE v) { return static_cast<BYTE>(255 - v); });
}

void QnRowsThreshold(const QnPixelRows& rows, int t)
{
    if (t <= 0 || t > 255) {
        const BYTE all = t <= 0 ? 255 : 0;
        EachChannelByte(rows, [all](BYTE) { return all; });
        return;
    }
    const BYTE low = static_cast<BYTE>(t);
    EachChannelByte(rows, [low](BYTE v) { return static_cast<BYTE>(v >= low ? 255 : 0); });
}

void QnRowsChannelRanges(const QnPixelRows& rows, int smallest[3], int largest[3])
{
    BYTE low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    EachPixel(rows, [&](BYTE* p) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[2 - k]);
            high[k] = std::max(high[k], p[2 - k]);
        }
    });
    for (int k = 0; k < 3; ++k) {
        smallest[k] = low[k];
        largest[k] = high[k];
    }
}

void QnRowsBrightness(const QnPixelRows& rows, int brightness, const int table[256])
{
    EachPixel(rows, [&](BYTE* p) {
        if (p[2] == 255 && p[1] == 0 && p[0] == 0)
            return;
        const std::int64_t off = static_cast<std::int64_t>(brightness) + table[p[1]];
        p[0] = Limit(p[0] + off);
        p[1] = Limit(p[1] + off);
        p[2] = Limit(p[2] + off);
    });
}

void QnRowsGreenDelta(const QnPixelRows& rows, const int delta[256])
{
    EachPixel(rows, [&](BYTE* p) {
        const int d = delta[p[1]];
        p[0] = Limit(p[0] + d);
        p[1] = Limit(p[1] + d);
        p[2] = Limit(p[2] + d);
    });
}

void QnRowsRank3x3(const QnPixelRows& rows, QnRank3x3 rank)
{
    switch (rank) {
    case QnRank3x3::Mean:
        Filter3x3(rows, [](BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE f, BYTE g, BYTE h, BYTE i) {
            const unsigned sum = unsigned(a) + b + c + d + e + f + g + h + i;
            return static_cast<BYTE>(sum / 9);
        });
        break;
    case QnRank3x3::Median:
        Filter3x3(rows, Median9);
        break;
    case QnRank3x3::Min:
        Filter3x3(rows, [](BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE f, BYTE g, BYTE h, BYTE i) {
            return std::min({a, b, c, d, e, f, g, h, i});
        });
        break;
    case QnRank3x3::Max:
        Filter3x3(rows, [](BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE f, BYTE g, BYTE h, BYTE i) {
            return std::max({a, b, c, d, e, f, g, h, i});
        });
        break;
    }
}

void QnRowsConvolve3x3(const QnPixelRows& rows, const int mask[9], int divisor, int strength)
{
    const std::int64_t m[9] = {mask[0], mask[1], mask[2], mask[3], mask[4], mask[5], mask[6], mask[7], mask[8]};
    const bool divide = divisor != 0 && divisor != 1;
    const bool blend = strength != 10;
    Filter3x3(rows, [&](BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE f, BYTE g, BYTE h, BYTE i) {
        std::int64_t sum = m[0] * a + m[1] * b + m[2] * c + m[3] * d + m[4] * e + m[5] * f + m[6] * g + m[7] * h + m[8] * i;
        if (divide)
            sum /= divisor;
        if (blend)
            sum = e + (sum - e) * strength / 10;
        return Limit(sum);
    });
}
