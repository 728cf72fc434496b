#include "QnPixelRows.h"
#include "QnRowPaths.h"
#include "qnipl/pixel_lanes.h"
#include "qnwin/vectors.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <vector>

namespace {

std::atomic<bool> g_rowPaths{true};
std::atomic<bool> g_rowVectors{true};

// Whether the kernels take their AVX2 forms: the processor has them and
// tests have not asked for the plain loops.
bool UseAvx2()
{
    return QnVectorAvx2() && g_rowVectors.load(std::memory_order_relaxed);
}

inline BYTE Limit(std::int64_t v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline BYTE Limit32(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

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

// The same with the pixel size a constant of the loop, for kernels whose
// work per pixel is small.
template <class F>
void EachPixelOf(const QnPixelRows& rows, F f)
{
    auto run = [&](auto bpp) {
        for (int y = 0; y < rows.height; ++y) {
            BYTE* p = rows.Row(y);
            BYTE* const end = p + static_cast<std::ptrdiff_t>(rows.width) * bpp;
            for (; p != end; p += bpp)
                f(p);
        }
    };
    if (rows.bytesPerPixel == 3)
        run(std::integral_constant<int, 3>());
    else
        run(std::integral_constant<int, 4>());
}

// Every channel byte through f, row by row as a run of bytes, so arithmetic
// f vectorises; the fourth byte of a 32-bit pixel is passed over.
template <class F>
void EachChannelByte(const QnPixelRows& rows, F f)
{
    // In memory order, and as one run where the rows have no padding: a
    // bottom-up frame walked from its top row down steps backwards between
    // rows, which the prefetcher follows badly (about 2x at 1080p).
    if (rows.height <= 0)
        return;
    const std::ptrdiff_t used = static_cast<std::ptrdiff_t>(rows.width) * rows.bytesPerPixel;
    const std::ptrdiff_t step = rows.step < 0 ? -rows.step : rows.step;
    const bool oneRun = step == used || rows.height == 1;
    const std::ptrdiff_t length = oneRun ? used * rows.height : used;
    const int count = oneRun ? 1 : rows.height;
    BYTE* const lowest = rows.step < 0 ? rows.Row(rows.height - 1) : rows.top;
    for (int y = 0; y < count; ++y) {
        BYTE* __restrict row = lowest + y * step;
        if (rows.bytesPerPixel == 3) {
            for (std::ptrdiff_t i = 0; i < length; ++i)
                row[i] = f(row[i]);
        } else {
            for (std::ptrdiff_t i = 0; i < length; ++i)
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
__attribute__((always_inline)) inline void FilterRow(const BYTE* __restrict up, const BYTE* __restrict mid,
                                                     const BYTE* __restrict down, BYTE* __restrict out, int width, Op op)
{
    const int end = (width - 1) * D;
    for (int i = D; i < end; ++i)
        out[i] = op(up[i - D], up[i], up[i + D], mid[i - D], mid[i], mid[i + D], down[i - D], down[i], down[i + D]);
}

// The same loop in 32-byte vectors.
template <int D, class Op>
__attribute__((target("avx2"))) void FilterRowAvx2(const BYTE* up, const BYTE* mid, const BYTE* down, BYTE* out,
                                                   int width, Op op)
{
    FilterRow<D>(up, mid, down, out, width, op);
}

// A window of three source rows moves down the frame, so each row is copied
// once and results are written in place; row(up, mid, down, out, width)
// writes the channel bytes of the inner pixels of out.
template <int D, class RowKernel>
void FilterRows3x3(const QnPixelRows& rows, RowKernel row)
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
            row(a, b, c, out, w);
            BYTE* target = rows.Row(y);
            if (D == 3) {
                std::memcpy(target + 3, out + 3, length - 6);
            } else {
                for (int x = 1; x < w - 1; ++x)
                    std::memcpy(target + 4 * x, out + 4 * x, 3);
            }
            BYTE* t = a;
            a = b;
            b = c;
            c = t;
        }
    }
    BlackBorder(rows);
}

// Vector false for an op the vectoriser cannot turn into vector code (a
// division by a value known only at run time, 64-bit products): it has no
// AVX2 form, only the plain loop.
template <int D, bool Vector, class Op>
void Filter3x3(const QnPixelRows& rows, Op op)
{
    const bool avx2 = Vector && UseAvx2();
    FilterRows3x3<D>(rows, [&](const BYTE* up, const BYTE* mid, const BYTE* down, BYTE* out, int width) {
        if constexpr (Vector) {
            if (avx2) {
                FilterRowAvx2<D>(up, mid, down, out, width, op);
                return;
            }
        }
        FilterRow<D>(up, mid, down, out, width, op);
    });
}

template <bool Vector = true, class Op>
void Filter3x3(const QnPixelRows& rows, Op op)
{
    if (rows.bytesPerPixel == 3)
        Filter3x3<3, Vector>(rows, op);
    else
        Filter3x3<4, Vector>(rows, op);
}

// Each channel + offset[green], limited to 0..255 (pure red left alone when
// keepPureRed). Two passes a row: the offsets are gathered per pixel into a
// row of 16-bit values, one per byte; the additions and limits then run over
// bytes and vectorise. An offset beyond +-255 limits like +-255 does.
// Each pixel's offset as two saturating byte steps, up by pos and down by
// neg (one of them 0), which is exactly the clamp of byte + offset; the
// table holds pos | neg << 8 by green, read with gathers. Pure red takes no
// offset when asked. Returns how many pixels of the row it did.
__attribute__((target("avx2"))) int OffsetsByGreenRowAvx2(BYTE* p, int width, int bpp, const int* steps,
                                                          bool keepPureRed)
{
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i pureRed = _mm256_set1_epi32(0x00FF0000);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    int x = 0;
    if (bpp == 4) {
        const __m256i up = _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0, -128,
                                            4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
        const __m256i down = _mm256_setr_epi8(1, 1, 1, -128, 5, 5, 5, -128, 9, 9, 9, -128, 13, 13, 13, -128, 1, 1, 1,
                                              -128, 5, 5, 5, -128, 9, 9, 9, -128, 13, 13, 13, -128);
        for (; x + 8 <= width; x += 8, p += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            __m256i e = _mm256_i32gather_epi32(steps, _mm256_and_si256(_mm256_srli_epi32(v, 8), low), 4);
            if (keepPureRed)
                e = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(v, colour), pureRed), e);
            const __m256i out = _mm256_subs_epu8(_mm256_adds_epu8(v, _mm256_shuffle_epi8(e, up)),
                                                 _mm256_shuffle_epi8(e, down));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
        }
        return x;
    }
    // 24-bit pixels, 16 a step: each 128-bit lane takes 8 pixels, its first
    // 16 bytes in `first` and the 16 bytes 8 further on in `second`.
    // Pixels 0-3 of a lane as (b, g, r, 0) words from `first`, 4-7 from `second`.
    const __m256i wordsFirst = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2,
                                                -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m256i wordsSecond = _mm256_setr_epi8(4, 5, 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128, 4, 5,
                                                 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
    // After packing, pixel i's steps are bytes 2i (up) and 2i + 1 (down);
    // byte k of `first` belongs to pixel k / 3, byte k of `second` to (k + 8) / 3.
#define QN_STEP_OF(k0, add) static_cast<char>(2 * (((k0) + (add)) / 3))
#define QN_STEPS(add, down)                                                                                            \
    _mm256_setr_epi8(QN_STEP_OF(0, add) + down, QN_STEP_OF(1, add) + down, QN_STEP_OF(2, add) + down,                 \
                     QN_STEP_OF(3, add) + down, QN_STEP_OF(4, add) + down, QN_STEP_OF(5, add) + down,                 \
                     QN_STEP_OF(6, add) + down, QN_STEP_OF(7, add) + down, QN_STEP_OF(8, add) + down,                 \
                     QN_STEP_OF(9, add) + down, QN_STEP_OF(10, add) + down, QN_STEP_OF(11, add) + down,               \
                     QN_STEP_OF(12, add) + down, QN_STEP_OF(13, add) + down, QN_STEP_OF(14, add) + down,              \
                     QN_STEP_OF(15, add) + down, QN_STEP_OF(0, add) + down, QN_STEP_OF(1, add) + down,                \
                     QN_STEP_OF(2, add) + down, QN_STEP_OF(3, add) + down, QN_STEP_OF(4, add) + down,                 \
                     QN_STEP_OF(5, add) + down, QN_STEP_OF(6, add) + down, QN_STEP_OF(7, add) + down,                 \
                     QN_STEP_OF(8, add) + down, QN_STEP_OF(9, add) + down, QN_STEP_OF(10, add) + down,                \
                     QN_STEP_OF(11, add) + down, QN_STEP_OF(12, add) + down, QN_STEP_OF(13, add) + down,              \
                     QN_STEP_OF(14, add) + down, QN_STEP_OF(15, add) + down)
    const __m256i upFirst = QN_STEPS(0, 0), downFirst = QN_STEPS(0, 1);
    const __m256i upSecond = QN_STEPS(8, 0), downSecond = QN_STEPS(8, 1);
#undef QN_STEPS
#undef QN_STEP_OF
    for (; x + 16 <= width; x += 16, p += 48) {
        __m256i first, second;
        qnipl::loadPixelLanes(p, first, second);
        const __m256i wordsA = _mm256_shuffle_epi8(first, wordsFirst);
        const __m256i wordsB = _mm256_shuffle_epi8(second, wordsSecond);
        __m256i eA = _mm256_i32gather_epi32(steps, _mm256_and_si256(_mm256_srli_epi32(wordsA, 8), low), 4);
        __m256i eB = _mm256_i32gather_epi32(steps, _mm256_and_si256(_mm256_srli_epi32(wordsB, 8), low), 4);
        if (keepPureRed) {
            eA = _mm256_andnot_si256(_mm256_cmpeq_epi32(wordsA, pureRed), eA);
            eB = _mm256_andnot_si256(_mm256_cmpeq_epi32(wordsB, pureRed), eB);
        }
        // Steps fit 16 bits: the pack keeps them and orders each lane's 8 pixels.
        const __m256i packed = _mm256_packus_epi32(eA, eB);
        const __m256i outFirst = _mm256_subs_epu8(_mm256_adds_epu8(first, _mm256_shuffle_epi8(packed, upFirst)),
                                                  _mm256_shuffle_epi8(packed, downFirst));
        const __m256i outSecond = _mm256_subs_epu8(_mm256_adds_epu8(second, _mm256_shuffle_epi8(packed, upSecond)),
                                                   _mm256_shuffle_epi8(packed, downSecond));
        qnipl::storePixelLanes(p, outFirst, outSecond);
    }
    return x;
}

// Bytes j of every 96-byte period of a row (a whole number of 3- and
// 4-byte pixels) go up by up[j], then down by down[j], both saturating:
// with one of the two 0, that is the byte plus an offset limited to
// 0..255. Returns how many bytes it did.
constexpr int kStepPeriod = 96;

__attribute__((target("avx2"))) int StepBytesAvx2(BYTE* row, int length, const BYTE* up, const BYTE* down)
{
    __m256i u[3], d[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + 32 * k));
        d[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(down + 32 * k));
    }
    int i = 0;
    for (; i + kStepPeriod <= length; i += kStepPeriod)
        for (int k = 0; k < 3; ++k) {
            __m256i* p = reinterpret_cast<__m256i*>(row + i + 32 * k);
            _mm256_storeu_si256(p, _mm256_subs_epu8(_mm256_adds_epu8(_mm256_loadu_si256(p), u[k]), d[k]));
        }
    return i;
}

void StepBytes(const QnPixelRows& rows, const BYTE up[kStepPeriod], const BYTE down[kStepPeriod])
{
    const bool avx2 = UseAvx2();
    const int length = rows.width * rows.bytesPerPixel;
    auto step = [](int v, int u, int d) {
        const int raised = std::min(v + u, 255);
        return static_cast<BYTE>(raised > d ? raised - d : 0);
    };
    for (int y = 0; y < rows.height; ++y) {
        BYTE* __restrict row = rows.Row(y);
        int i = avx2 ? StepBytesAvx2(row, length, up, down) : 0;
        for (; i + kStepPeriod <= length; i += kStepPeriod)
            for (int j = 0; j < kStepPeriod; ++j)
                row[i + j] = step(row[i + j], up[j], down[j]);
        for (int j = 0; i < length; ++i, ++j)
            row[i] = step(row[i], up[j], down[j]);
    }
}

void AddOffsetsByGreen(const QnPixelRows& rows, const int offset[256], bool keepPureRed)
{
    const bool avx2 = UseAvx2();
    std::int16_t clipped[256];
    int steps[256];
    for (int g = 0; g < 256; ++g) {
        clipped[g] = static_cast<std::int16_t>(std::clamp(offset[g], -255, 255));
        steps[g] = clipped[g] >= 0 ? clipped[g] : -clipped[g] << 8;
    }
    const int bpp = rows.bytesPerPixel;
    const int length = rows.width * bpp;
    // The fourth byte of a 32-bit pixel gets 0 and stays.
    std::vector<std::int16_t> buffer(static_cast<size_t>(length), 0);
    std::int16_t* __restrict add = buffer.data();
    // Rows in memory order (see EachChannelByte).
    for (int y = 0; y < rows.height; ++y) {
        BYTE* __restrict row = rows.Row(rows.step < 0 ? rows.height - 1 - y : y);
        const int done = avx2 ? OffsetsByGreenRowAvx2(row, rows.width, bpp, steps, keepPureRed) * bpp : 0;
        for (int i = done; i < length; i += bpp) {
            const BYTE b = row[i], g = row[i + 1], r = row[i + 2];
            const std::int16_t o = keepPureRed && r == 255 && g == 0 && b == 0 ? 0 : clipped[g];
            add[i] = add[i + 1] = add[i + 2] = o;
        }
        // 16-bit lanes: a byte plus an offset within +-255 fits.
        for (int i = done; i < length; ++i) {
            const std::int16_t v = static_cast<std::int16_t>(row[i] + add[i]);
            row[i] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

} // namespace

void QnSetRowPathsForTest(bool enabled) { g_rowPaths.store(enabled, std::memory_order_relaxed); }

void QnSetRowVectorsForTest(bool enabled) { g_rowVectors.store(enabled, std::memory_order_relaxed); }

bool QnGetPixelRows(CDib* image, QnPixelRows& rows)
{
    if (!g_rowPaths.load(std::memory_order_relaxed) || image == NULL)
        return false;
    return CDibImage(image).GetRows(rows);
}

void QnRowsApplyTables(const QnPixelRows& rows, const BYTE red[256], const BYTE green[256], const BYTE blue[256])
{
    if (red == green && green == blue) {
        EachChannelByte(rows, [red](BYTE v) { return red[v]; });
        return;
    }
    EachPixelOf(rows, [&](BYTE* p) {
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

void QnRowsAddChannels(const QnPixelRows& rows, int red, int green, int blue)
{
    // Offsets beyond +-255 limit every value as +-255 does.
    const int byChannel[3] = {std::clamp(blue, -255, 255), std::clamp(green, -255, 255), std::clamp(red, -255, 255)};
    const int bpp = rows.bytesPerPixel;
    BYTE up[kStepPeriod], down[kStepPeriod];
    for (int j = 0; j < kStepPeriod; ++j) {
        // The fourth byte of a 32-bit pixel moves by 0 and stays.
        const int d = j % bpp == 3 ? 0 : byChannel[j % bpp];
        up[j] = static_cast<BYTE>(std::max(d, 0));
        down[j] = static_cast<BYTE>(std::max(-d, 0));
    }
    StepBytes(rows, up, down);
}

void QnRowsSubtract(const QnPixelRows& rows, int d)
{
    if (d > 255) {
        EachChannelByte(rows, [](BYTE) { return BYTE(0); });
        return;
    }
    // In bytes throughout (v - min(v, d)), so whole vectors of bytes go at once.
    const BYTE by = static_cast<BYTE>(d);
    EachChannelByte(rows, [by](BYTE v) { return static_cast<BYTE>(v - (v < by ? v : by)); });
}

void QnRowsThresholdChannels(const QnPixelRows& rows, int red, int green, int blue)
{
    // Thresholds laid out as the row's bytes repeat (48 bytes: 16 three-byte
    // or 12 four-byte pixels), so whole runs of bytes compare at once; a
    // 32-bit pixel's fourth byte is its own value back.
    constexpr int kLanes = 48;
    const int bpp = rows.bytesPerPixel;
    const int byChannel[3] = {std::clamp(blue, 0, 256), std::clamp(green, 0, 256), std::clamp(red, 0, 256)};
    // Byte arithmetic only, so the vectoriser works on whole registers of
    // bytes: v >= t is max(v, t) == v, and a threshold of 256 (nothing
    // reaches it) is a mask of its own.
    BYTE threshold[kLanes], never[kLanes], keep[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        const int t = j % bpp == 3 ? 0 : byChannel[j % bpp];
        keep[j] = j % bpp == 3 ? 0xFF : 0;
        never[j] = t > 255 ? 0xFF : 0;
        threshold[j] = static_cast<BYTE>(std::min(t, 255));
    }
    auto apply = [&](BYTE v, int j) {
        const BYTE reached = static_cast<BYTE>((std::max(v, threshold[j]) == v ? 0xFF : 0) & ~never[j]);
        return static_cast<BYTE>((v & keep[j]) | (reached & ~keep[j]));
    };
    const int length = rows.width * bpp;
    const int whole = length / kLanes * kLanes;
    for (int y = 0; y < rows.height; ++y) {
        BYTE* __restrict row = rows.Row(y);
        for (int i = 0; i < whole; i += kLanes)
            for (int j = 0; j < kLanes; ++j)
                row[i + j] = apply(row[i + j], j);
        for (int i = whole; i < length; ++i)
            row[i] = apply(row[i], i % kLanes);
    }
}

namespace {

// Channel totals (blue + green + red) of the row's pixels as 16-bit values;
// returns how many pixels it did.
__attribute__((target("avx2"))) int TotalsRowAvx2(const BYTE* p, int width, int bpp, std::uint16_t* totals)
{
    int x = 0;
    const __m256i pairs = _mm256_set1_epi16(0x0101);
    if (bpp == 3) {
        const __m256i bgFirst = qnipl::channelPairs(0, 1, false), bgSecond = qnipl::channelPairs(0, 1, true);
        const __m256i rFirst = qnipl::channelPairs(2, -1, false), rSecond = qnipl::channelPairs(2, -1, true);
        for (; x + 16 <= width; x += 16, p += 48) {
            __m256i first, second;
            qnipl::loadPixelLanes(p, first, second);
            const __m256i bg = _mm256_or_si256(_mm256_shuffle_epi8(first, bgFirst), _mm256_shuffle_epi8(second, bgSecond));
            const __m256i r = _mm256_or_si256(_mm256_shuffle_epi8(first, rFirst), _mm256_shuffle_epi8(second, rSecond));
            // Lane 0 holds pixels 0-7, lane 1 pixels 8-15: stored in order.
            const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(bg, pairs), _mm256_maddubs_epi16(r, pairs));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(totals + x), sum);
        }
        return x;
    }
    // 32-bit pixels: the fourth byte has factor 0.
    const __m256i factors = _mm256_set1_epi32(0x00010101);
    const __m256i ones = _mm256_set1_epi16(1);
    for (; x + 16 <= width; x += 16, p += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i ta = _mm256_madd_epi16(_mm256_maddubs_epi16(a, factors), ones);
        const __m256i tb = _mm256_madd_epi16(_mm256_maddubs_epi16(b, factors), ones);
        // The pack interleaves the lanes: a0-3, b0-3, a4-7, b4-7.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(ta, tb), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(totals + x), packed);
    }
    return x;
}

} // namespace

namespace {

// The colour filter on 16 three-byte or 8 four-byte pixels a step: the
// channel planes are gathered with byte shuffles, compared as whole
// vectors, and the white mask spread back over the pixels' channel bytes
// and ORed in. k is the kept channel's byte in the pixel; t beyond 255
// keeps nothing. Returns how many pixels it did.
__attribute__((target("avx2"))) int ColourFilterRowAvx2(BYTE* p, int width, int bpp, int k, int t)
{
    int x = 0;
    if (bpp == 3) {
        const __m128i threshold = _mm_set1_epi8(static_cast<char>(std::clamp(t, 0, 255)));
        const __m128i none = _mm_set1_epi8(t > 255 ? -1 : 0);
        // Plane c (0 blue, 1 green, 2 red) from the step's three 16-byte parts.
        __m128i from[3][3];
        for (int c = 0; c < 3; ++c)
            for (int part = 0; part < 3; ++part) {
                alignas(16) char m[16];
                for (int i = 0; i < 16; ++i) {
                    const int byte = 3 * i + c - 16 * part;
                    m[i] = byte >= 0 && byte < 16 ? static_cast<char>(byte) : static_cast<char>(-128);
                }
                from[c][part] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
            }
        // Byte j of part `part` belongs to pixel (16 part + j) / 3.
        __m128i spread[3];
        for (int part = 0; part < 3; ++part) {
            alignas(16) char m[16];
            for (int j = 0; j < 16; ++j)
                m[j] = static_cast<char>((16 * part + j) / 3);
            spread[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        }
        auto atLeast = [](__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a); };
        for (; x + 16 <= width; x += 16, p += 48) {
            __m128i v[3], plane[3];
            for (int part = 0; part < 3; ++part)
                v[part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            for (int c = 0; c < 3; ++c)
                plane[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], from[c][0]), _mm_shuffle_epi8(v[1], from[c][1])),
                                        _mm_shuffle_epi8(v[2], from[c][2]));
            const __m128i c = plane[k];
            const __m128i keep = _mm_andnot_si128(
                none, _mm_and_si128(_mm_and_si128(atLeast(c, threshold), atLeast(c, plane[0])),
                                    _mm_and_si128(atLeast(c, plane[1]), atLeast(c, plane[2]))));
            const __m128i white = _mm_xor_si128(keep, _mm_set1_epi8(-1));
            for (int part = 0; part < 3; ++part)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * part),
                                 _mm_or_si128(v[part], _mm_shuffle_epi8(white, spread[part])));
        }
        return x;
    }
    // Four-byte pixels: channels in 32-bit lanes, the fourth byte left.
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i threshold = _mm256_set1_epi32(std::clamp(t, 0, 256));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    for (; x + 8 <= width; x += 8, p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_and_si256(v, byteMask);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 16), byteMask);
        const __m256i c = k == 0 ? b : (k == 1 ? g : r);
        // c < other as other > c; the kept pixels have none of these.
        const __m256i lower = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(threshold, c), _mm256_cmpgt_epi32(b, c)),
                                              _mm256_or_si256(_mm256_cmpgt_epi32(g, c), _mm256_cmpgt_epi32(r, c)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_or_si256(v, _mm256_and_si256(lower, colour)));
    }
    return x;
}

} // namespace

void QnRowsColourFilter(const QnPixelRows& rows, int channel, int t)
{
    // Memory order is blue, green, red.
    const int k = 2 - channel;
    const bool avx2 = UseAvx2();
    const int bpp = rows.bytesPerPixel;
    for (int y = 0; y < rows.height; ++y) {
        BYTE* row = rows.Row(y);
        const int done = avx2 ? ColourFilterRowAvx2(row, rows.width, bpp, k, t) : 0;
        BYTE* const end = row + static_cast<std::ptrdiff_t>(rows.width) * bpp;
        // Without a branch: pixels of random colours would mispredict it
        // half the time. White is every bit set, so it is ORed in.
        for (BYTE* p = row + static_cast<std::ptrdiff_t>(done) * bpp; p != end; p += bpp) {
            const int c = p[k];
            const bool keep = c >= t && c >= p[0] && c >= p[1] && c >= p[2];
            const BYTE white = keep ? 0 : 255;
            p[0] |= white;
            p[1] |= white;
            p[2] |= white;
        }
    }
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
    // Byte lanes of a whole number of pixels (48 = 16 three-byte or 12
    // four-byte pixels), so the inner loop is plain vector min and max; lane
    // j holds channel bytes of offset j % bytesPerPixel.
    constexpr int kLanes = 48;
    const int bpp = rows.bytesPerPixel;
    const int length = rows.width * bpp;
    const int whole = length / kLanes * kLanes;
    BYTE low[kLanes], high[kLanes];
    std::memset(low, 255, sizeof low);
    std::memset(high, 0, sizeof high);
    BYTE lowTail[4] = {255, 255, 255, 255}, highTail[4] = {0, 0, 0, 0};
    for (int y = 0; y < rows.height; ++y) {
        const BYTE* __restrict row = rows.Row(y);
        for (int i = 0; i < whole; i += kLanes)
            for (int j = 0; j < kLanes; ++j) {
                const BYTE v = row[i + j];
                low[j] = low[j] < v ? low[j] : v;
                high[j] = high[j] > v ? high[j] : v;
            }
        for (int i = whole; i < length; ++i) {
            const int k = i % bpp;
            lowTail[k] = std::min(lowTail[k], row[i]);
            highTail[k] = std::max(highTail[k], row[i]);
        }
    }
    for (int j = 0; j < kLanes; ++j) {
        const int k = j % bpp;
        lowTail[k] = std::min(lowTail[k], low[j]);
        highTail[k] = std::max(highTail[k], high[j]);
    }
    // Memory order blue, green, red; the fourth byte is not a channel.
    for (int k = 0; k < 3; ++k) {
        smallest[k] = lowTail[2 - k];
        largest[k] = highTail[2 - k];
    }
}

namespace {

// (c - low) * 255 / range of 3-byte pixels' channel bytes, 48 bytes (16
// pixels) a step in 16-bit lanes; low, multiplier and range per byte of the
// step's three 16-byte parts. The quotient: q = (n * m) >> 16 with
// m = min(65535, 65536 / range) is the true quotient or one less, and one
// step up where (q + 1) * range still fits n makes it exact. Returns how
// many pixels it did.
__attribute__((target("avx2"))) int StretchRowAvx2(BYTE* p, int width, const std::uint16_t (*low)[16],
                                                 const std::uint16_t (*multiplier)[16],
                                                 const std::uint16_t (*range)[16])
{
    const __m256i scale = _mm256_set1_epi16(255), one = _mm256_set1_epi16(1);
    __m256i l[3], m[3], r[3];
    for (int j = 0; j < 3; ++j) {
        l[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low[j]));
        m[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(multiplier[j]));
        r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(range[j]));
    }
    int x = 0;
    for (; x + 16 <= width; x += 16, p += 48) {
        for (int j = 0; j < 3; ++j) {
            BYTE* part = p + 16 * j;
            const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(part)));
            const __m256i n = _mm256_mullo_epi16(_mm256_sub_epi16(c, l[j]), scale);
            __m256i q = _mm256_mulhi_epu16(n, m[j]);
            const __m256i next = _mm256_add_epi16(q, one);
            const __m256i fits = _mm256_cmpeq_epi16(_mm256_max_epu16(_mm256_mullo_epi16(next, r[j]), n), n);
            q = _mm256_sub_epi16(q, fits); // fits is -1 where the step is taken
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(part), _mm256_castsi256_si128(bytes));
        }
    }
    return x;
}

} // namespace

void QnRowsStretch(const QnPixelRows& rows, const int smallest[3], const int largest[3])
{
    BYTE tables[3][256] = {};
    int range[3];
    for (int k = 0; k < 3; ++k) {
        range[k] = largest[k] == smallest[k] ? 1 : largest[k] - smallest[k];
        for (int c = smallest[k]; c <= largest[k]; ++c)
            tables[k][c] = static_cast<BYTE>((c - smallest[k]) * 255 / range[k]);
    }
    if (rows.bytesPerPixel != 3 || !UseAvx2()) {
        QnRowsApplyTables(rows, tables[0], tables[1], tables[2]);
        return;
    }
    // Byte i of a step holds channel i % 3 in memory order blue, green, red.
    std::uint16_t low[3][16], multiplier[3][16], divisor[3][16];
    for (int i = 0; i < 48; ++i) {
        const int k = 2 - i % 3;
        low[i / 16][i % 16] = static_cast<std::uint16_t>(smallest[k]);
        multiplier[i / 16][i % 16] = static_cast<std::uint16_t>(std::min(65535, 65536 / range[k]));
        divisor[i / 16][i % 16] = static_cast<std::uint16_t>(range[k]);
    }
    for (int y = 0; y < rows.height; ++y) {
        BYTE* row = rows.Row(y);
        const int done = StretchRowAvx2(row, rows.width, low, multiplier, divisor);
        for (BYTE* p = row + 3 * done; p != row + 3 * rows.width; p += 3) {
            p[0] = tables[2][p[0]];
            p[1] = tables[1][p[1]];
            p[2] = tables[0][p[2]];
        }
    }
}

void QnRowsBrightness(const QnPixelRows& rows, int brightness, const int table[256])
{
    // Sums that fit 32 bits (any slider or loaded value within +-2^29) are
    // limited in int; others take the 64-bit form.
    auto small = [](std::int64_t v) { return v > -(1 << 29) && v < (1 << 29); };
    bool fits = small(brightness);
    for (int g = 0; g < 256 && fits; ++g)
        fits = small(table[g]);
    if (!fits) {
        EachPixel(rows, [&](BYTE* p) {
            if (p[2] == 255 && p[1] == 0 && p[0] == 0)
                return;
            const std::int64_t off = static_cast<std::int64_t>(brightness) + table[p[1]];
            p[0] = Limit(p[0] + off);
            p[1] = Limit(p[1] + off);
            p[2] = Limit(p[2] + off);
        });
        return;
    }
    int offset[256];
    for (int g = 0; g < 256; ++g)
        offset[g] = brightness + table[g];
    AddOffsetsByGreen(rows, offset, true);
}

void QnRowsGreenDelta(const QnPixelRows& rows, const int delta[256])
{
    AddOffsetsByGreen(rows, delta, false);
}

void QnRowsVerticalMirror(const QnPixelRows& rows)
{
    const int h = rows.height, w = rows.width;
    for (int y = 0; y < h / 2; ++y) {
        const BYTE* from = rows.Row(h - 1 - y);
        BYTE* to = rows.Row(y);
        if (rows.bytesPerPixel == 3) {
            std::memcpy(to, from, static_cast<size_t>(w) * 3);
        } else {
            for (int x = 0; x < w; ++x)
                std::memcpy(to + 4 * x, from + 4 * x, 3);
        }
    }
}

namespace {

// Reverses the order of the w pixels of a 24-bit row in place.
void ReverseRow24Plain(BYTE* row, int w)
{
    for (BYTE *l = row, *r = row + 3 * std::ptrdiff_t(w - 1); l < r; l += 3, r -= 3) {
        const BYTE b = l[0], g = l[1], red = l[2];
        l[0] = r[0];
        l[1] = r[1];
        l[2] = r[2];
        r[0] = b;
        r[1] = g;
        r[2] = red;
    }
}

// The same five pixels from each end a step: a 16-byte load at each end
// holds five whole pixels and one byte of the next pixel inward, which is
// put back as it was. The pixels left in the middle are reversed by the
// plain loop.
__attribute__((target("ssse3"))) void ReverseRow24Ssse3(BYTE* row, int w)
{
    // Bytes 1..15 of a load (five pixels) reversed into bytes 0..14, and
    // bytes 0..14 reversed into bytes 1..15; -1 leaves a zero.
    const __m128i fromRight = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -1);
    const __m128i fromLeft = _mm_setr_epi8(-1, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2);
    const __m128i lastByte = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
    const __m128i firstByte = _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    BYTE* l = row;
    BYTE* e = row + 3 * std::ptrdiff_t(w);
    if (e - l >= 32) {
        // Each step loads the next step's bytes before it stores its own:
        // the byte put back overlaps the next load, and a load that waits
        // for a store over part of it stalls.
        __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
        __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 16));
        for (;;) {
            const __m128i newLeft = _mm_or_si128(_mm_shuffle_epi8(right, fromRight), _mm_and_si128(left, lastByte));
            const __m128i newRight = _mm_or_si128(_mm_shuffle_epi8(left, fromLeft), _mm_and_si128(right, firstByte));
            BYTE* const storeLeft = l;
            BYTE* const storeRight = e - 16;
            l += 15;
            e -= 15;
            const bool more = e - l >= 32;
            if (more) {
                left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
                right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 16));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(storeLeft), newLeft);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(storeRight), newRight);
            if (!more)
                break;
        }
    }
    ReverseRow24Plain(l, int((e - l) / 3));
}

// The left half of a 24-bit row takes the mirror of the right half, five
// pixels a step; each 16-byte store spills one byte into the next pixel,
// which the next step (or the plain tail) writes. Returns how many pixels
// it did.
__attribute__((target("ssse3"))) int FoldRow24Ssse3(BYTE* row, int w)
{
    const __m128i reverse = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
    const int half = w / 2;
    int x = 0;
    for (; 3 * (x + 5) + 1 <= 3 * half; x += 5) {
        // Pixels w - 5 - x .. w - 1 - x, with the byte before them.
        const BYTE* from = row + 3 * std::ptrdiff_t(w - 5 - x) - 1;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * std::ptrdiff_t(x)), _mm_shuffle_epi8(v, reverse));
    }
    return x;
}

} // namespace

void QnRowsHorizontalMirror(const QnPixelRows& rows)
{
    const int w = rows.width;
    const bool vectors = rows.bytesPerPixel == 3 && QnVectorSsse3() && g_rowVectors.load(std::memory_order_relaxed);
    auto run = [&](auto bpp) {
        for (int y = 0; y < rows.height; ++y) {
            BYTE* row = rows.Row(y);
            // The left half is written from the right half, which stays.
            const int done = bpp == 3 && vectors ? FoldRow24Ssse3(row, w) : 0;
            for (int x = done; x < w / 2; ++x) {
                BYTE* to = row + x * bpp;
                const BYTE* from = row + (w - 1 - x) * bpp;
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    };
    if (rows.bytesPerPixel == 3)
        run(std::integral_constant<int, 3>());
    else
        run(std::integral_constant<int, 4>());
}

namespace {

// Pixels of `from` in reverse order into `to` (both rows of `width` 4-byte
// pixels), four a 16-byte step (SSE2's dword shuffle, run where the SSSE3
// forms run); returns how many pixels it did.
int ReverseRow32Sse2(const BYTE* from, BYTE* to, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * (width - 4 - x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), _mm_shuffle_epi32(v, 0x1B));
    }
    return x;
}

} // namespace

void QnRowsHorizontalFlip(const QnPixelRows& rows)
{
    const bool vectors = QnVectorSsse3() && g_rowVectors.load(std::memory_order_relaxed);
    const int w = rows.width;
    if (rows.bytesPerPixel == 3) {
        // In place, from both ends.
        for (int y = 0; y < rows.height; ++y) {
            if (vectors)
                ReverseRow24Ssse3(rows.Row(y), w);
            else
                ReverseRow24Plain(rows.Row(y), w);
        }
        return;
    }
    const size_t length = static_cast<size_t>(w) * 4;
    std::vector<BYTE> buffer(length);
    BYTE* const copy = buffer.data();
    for (int y = 0; y < rows.height; ++y) {
        BYTE* row = rows.Row(y);
        std::memcpy(copy, row, length);
        const int done = vectors ? ReverseRow32Sse2(copy, row, w) : 0;
        for (int x = done; x < w; ++x)
            std::memcpy(row + static_cast<size_t>(x) * 4, copy + static_cast<size_t>(w - 1 - x) * 4, 4);
    }
}

namespace {

// Row y as packed values, 16 pixels a step; returns how many it did.
__attribute__((target("avx2"))) int PackRowAvx2(const BYTE* p, int width, int bpp, std::uint32_t* out)
{
    int x = 0;
    if (bpp == 3) {
        // Pixels 0-3 of a lane from `first`, 4-7 from `second` (bytes 8-23).
        const __m256i fromFirst = _mm256_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128, 2, 1,
                                                   0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
        const __m256i fromSecond = _mm256_setr_epi8(6, 5, 4, -128, 9, 8, 7, -128, 12, 11, 10, -128, 15, 14, 13, -128, 6,
                                                    5, 4, -128, 9, 8, 7, -128, 12, 11, 10, -128, 15, 14, 13, -128);
        for (; x + 16 <= width; x += 16, p += 48) {
            __m256i first, second;
            qnipl::loadPixelLanes(p, first, second);
            const __m256i a = _mm256_shuffle_epi8(first, fromFirst);   // pixels 0-3 | 8-11
            const __m256i b = _mm256_shuffle_epi8(second, fromSecond); // pixels 4-7 | 12-15
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_permute2x128_si256(a, b, 0x31));
        }
        return x;
    }
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128, 2, 1, 0,
                                           -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    for (; x + 8 <= width; x += 8, p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_shuffle_epi8(v, order));
    }
    return x;
}

// Sum over the four bytes of each of eight packed pixels of the squares of
// a - b, as eight 32-bit values in pixel order.
__attribute__((target("avx2"))) inline __m256i SquaredDistances(__m256i a, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    // Pixels 0-1 and 4-5 in the low halves of the lanes, 2-3 and 6-7 high.
    const __m256i dLow = _mm256_sub_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
    const __m256i dHigh = _mm256_sub_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
    // Pairs of channels, then the two pairs of each pixel.
    return _mm256_hadd_epi32(_mm256_madd_epi16(dLow, dLow), _mm256_madd_epi16(dHigh, dHigh));
}

// Levels of pixels x = 1 .. width - 1 (see QnRowsGradientLevels), eight a
// step; returns the pixel after the last one it did.
__attribute__((target("avx2"))) int GradientLevelsAvx2(const std::uint32_t* up, const std::uint32_t* row,
                                                     BYTE* levels, int width, bool diagonal)
{
    const __m256i most = _mm256_set1_epi32(255);
    int x = 1;
    for (; x + 8 <= width; x += 8) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i rLeft = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x - 1));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + x));
        const __m256i uLeft = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + x - 1));
        const __m256i sum = diagonal ? _mm256_add_epi32(SquaredDistances(r, uLeft), SquaredDistances(u, rLeft))
                                     : _mm256_add_epi32(SquaredDistances(r, rLeft), SquaredDistances(r, u));
        // Sums below 2^24 are exact in float, and the rounded root of a
        // whole number never crosses the next whole number: the truncated
        // float root is the truncated exact root.
        const __m256i root = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(sum)));
        const __m256i level = _mm256_min_epi32(root, most);
        const __m256i words = _mm256_packus_epi32(level, level);             // 0-3 0-3 | 4-7 4-7
        const __m256i bytes = _mm256_packus_epi16(words, words);             // 0-3 x4 | 4-7 x4
        const __m256i gathered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(levels + x), _mm256_castsi256_si128(gathered));
    }
    return x;
}

} // namespace

void QnRowsPack(const QnPixelRows& rows, int y, std::uint32_t* out)
{
    const BYTE* p = rows.Row(y);
    const int bpp = rows.bytesPerPixel;
    const int done = UseAvx2() ? PackRowAvx2(p, rows.width, bpp, out) : 0;
    for (int x = done; x < rows.width; ++x) {
        const BYTE* q = p + static_cast<std::ptrdiff_t>(x) * bpp;
        out[x] = static_cast<std::uint32_t>(q[2]) | static_cast<std::uint32_t>(q[1]) << 8 |
                 static_cast<std::uint32_t>(q[0]) << 16;
    }
}

void QnRowsGradientLevels(const std::uint32_t* up, const std::uint32_t* row, BYTE* levels, int width, bool diagonal)
{
    int x = UseAvx2() ? GradientLevelsAvx2(up, row, levels, width, diagonal) : 1;
    auto channel = [](std::uint32_t v, int k) { return static_cast<int>((v >> (8 * k)) & 0xFF); };
    for (; x < width; ++x) {
        int sum = 0;
        for (int k = 0; k < 3; ++k) {
            const int d1 = diagonal ? channel(row[x], k) - channel(up[x - 1], k)
                                    : channel(row[x], k) - channel(row[x - 1], k);
            const int d2 = diagonal ? channel(up[x], k) - channel(row[x - 1], k) : channel(row[x], k) - channel(up[x], k);
            sum += d1 * d1 + d2 * d2;
        }
        levels[x] = sum < 255 * 255 ? static_cast<BYTE>(static_cast<int>(std::sqrt(static_cast<double>(sum)))) : 255;
    }
}

void QnRowsPutGrey(const QnPixelRows& rows, int y, const BYTE* levels, int from, int to)
{
    const int bpp = rows.bytesPerPixel;
    BYTE* p = rows.Row(y) + static_cast<std::ptrdiff_t>(from) * bpp;
    for (int x = from; x < to; ++x, p += bpp)
        p[0] = p[1] = p[2] = levels[x];
}

namespace {

inline double MeanIntensity(std::uint16_t total) { return static_cast<double>(total) * 0.3333333333333333; }

// Pixels from 0 on of four rows' channel totals, four at a time, as mean
// intensities: each column's sum takes its four values from the top down,
// and each row's (rows in the lanes of `sums`, after a 4 x 4 transpose) its
// values from the left, the additions of the plain loop one by one.
// Returns how many pixels it did.
__attribute__((target("avx2"))) int ProfileFourRowsAvx2(const std::uint16_t* const totals[4], int width,
                                                        double sums[4], double* columns)
{
    const __m256d third = _mm256_set1_pd(0.3333333333333333);
    __m256d rowSums = _mm256_loadu_pd(sums);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        __m256d v[4];
        for (int r = 0; r < 4; ++r) {
            const __m128i t = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(totals[r] + x)));
            v[r] = _mm256_mul_pd(_mm256_cvtepi32_pd(t), third);
        }
        __m256d c = _mm256_loadu_pd(columns + x);
        for (int r = 0; r < 4; ++r)
            c = _mm256_add_pd(c, v[r]);
        _mm256_storeu_pd(columns + x, c);
        const __m256d lo01 = _mm256_unpacklo_pd(v[0], v[1]), hi01 = _mm256_unpackhi_pd(v[0], v[1]);
        const __m256d lo23 = _mm256_unpacklo_pd(v[2], v[3]), hi23 = _mm256_unpackhi_pd(v[2], v[3]);
        rowSums = _mm256_add_pd(rowSums, _mm256_permute2f128_pd(lo01, lo23, 0x20));
        rowSums = _mm256_add_pd(rowSums, _mm256_permute2f128_pd(hi01, hi23, 0x20));
        rowSums = _mm256_add_pd(rowSums, _mm256_permute2f128_pd(lo01, lo23, 0x31));
        rowSums = _mm256_add_pd(rowSums, _mm256_permute2f128_pd(hi01, hi23, 0x31));
    }
    _mm256_storeu_pd(sums, rowSums);
    return x;
}

} // namespace

void QnRowsIntensityProfiles(const QnPixelRows& rows, double* rowSums, double* columnSums)
{
    const int w = rows.width, h = rows.height, bpp = rows.bytesPerPixel;
    const bool avx2 = UseAvx2();
    std::vector<std::uint16_t> buffer(4 * static_cast<size_t>(w));
    const std::uint16_t* totals[4];
    // Channel totals of `count` rows from y on, into the buffer.
    auto total = [&](int y, int count) {
        for (int r = 0; r < count; ++r) {
            std::uint16_t* t = buffer.data() + static_cast<size_t>(r) * w;
            const BYTE* p = rows.Row(y + r);
            const int done = avx2 ? TotalsRowAvx2(p, w, bpp, t) : 0;
            for (int x = done; x < w; ++x)
                t[x] = static_cast<std::uint16_t>(p[bpp * x] + p[bpp * x + 1] + p[bpp * x + 2]);
            totals[r] = t;
        }
    };
    // Four rows at once: each row's sum is one chain of dependent
    // additions, and four side by side keep the adder busy.
    int y = 0;
    for (; y + 4 <= h; y += 4) {
        total(y, 4);
        double s[4] = {0, 0, 0, 0};
        int x = avx2 ? ProfileFourRowsAvx2(totals, w, s, columnSums) : 0;
        for (; x < w; ++x) {
            const double v0 = MeanIntensity(totals[0][x]), v1 = MeanIntensity(totals[1][x]);
            const double v2 = MeanIntensity(totals[2][x]), v3 = MeanIntensity(totals[3][x]);
            s[0] += v0;
            s[1] += v1;
            s[2] += v2;
            s[3] += v3;
            double c = columnSums[x];
            c += v0;
            c += v1;
            c += v2;
            c += v3;
            columnSums[x] = c;
        }
        for (int r = 0; r < 4; ++r)
            rowSums[y + r] = s[r];
    }
    for (; y < h; ++y) {
        total(y, 1);
        double sum = 0;
        for (int x = 0; x < w; ++x) {
            const double v = MeanIntensity(totals[0][x]);
            sum += v;
            columnSums[x] += v;
        }
        rowSums[y] = sum;
    }
}

void QnRowsIntensitySums(const QnPixelRows& rows, std::int64_t& sum, std::int64_t& squares)
{
    sum = squares = 0;
    // A pixel's total is at most 765, its square below 2^20: 32-bit sums
    // hold 4096 of them, so the sums run in 32-bit lanes and widen once a
    // block.
    constexpr int kBlock = 4096;
    const bool avx2 = UseAvx2();
    std::vector<std::uint16_t> buffer(static_cast<size_t>(rows.width));
    std::uint16_t* __restrict totals = buffer.data();
    auto run = [&](auto bpp) {
        for (int y = 0; y < rows.height; ++y) {
            const BYTE* __restrict p = rows.Row(y);
            const int done = avx2 ? TotalsRowAvx2(p, rows.width, bpp, totals) : 0;
            for (int x = done; x < rows.width; ++x)
                totals[x] = static_cast<std::uint16_t>(p[bpp * x] + p[bpp * x + 1] + p[bpp * x + 2]);
            for (int x0 = 0; x0 < rows.width; x0 += kBlock) {
                const int x1 = std::min(rows.width, x0 + kBlock);
                std::uint32_t s1 = 0, s2 = 0;
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t k = totals[x];
                    s1 += k;
                    s2 += k * k;
                }
                sum += s1;
                squares += s2;
            }
        }
    };
    if (rows.bytesPerPixel == 3)
        run(std::integral_constant<int, 3>());
    else
        run(std::integral_constant<int, 4>());
}

void QnRowsGreenHistogram(const QnPixelRows& rows, std::int64_t histogram[256])
{
    // Four partial counts, so neighbouring equal values do not wait on
    // one another's increments.
    std::uint32_t counts[4][256] = {};
    std::fill(histogram, histogram + 256, 0);
    const int bpp = rows.bytesPerPixel;
    auto flush = [&] {
        for (int g = 0; g < 256; ++g) {
            histogram[g] += static_cast<std::int64_t>(counts[0][g]) + counts[1][g] + counts[2][g] + counts[3][g];
            counts[0][g] = counts[1][g] = counts[2][g] = counts[3][g] = 0;
        }
    };
    std::int64_t pending = 0;
    for (int y = 0; y < rows.height; ++y) {
        // Partial counts stay below 2^32.
        if (pending + rows.width > (std::int64_t(1) << 31)) {
            flush();
            pending = 0;
        }
        pending += rows.width;
        const BYTE* p = rows.Row(y) + 1;
        int x = 0;
        for (; x + 4 <= rows.width; x += 4, p += 4 * bpp) {
            ++counts[0][p[0]];
            ++counts[1][p[bpp]];
            ++counts[2][p[2 * bpp]];
            ++counts[3][p[3 * bpp]];
        }
        for (; x < rows.width; ++x, p += bpp)
            ++counts[0][p[0]];
    }
    flush();
}

namespace {

// Smallest (or largest) of nine as the extreme of three column extremes:
// each column's extreme is found once and serves three outputs.
template <int D, bool Largest>
struct ExtremeRows {
    std::vector<BYTE>& column;
    void operator()(const BYTE* up, const BYTE* mid, const BYTE* down, BYTE* out, int width) const
    {
        if (UseAvx2())
            RunAvx2(up, mid, down, out, width, column.data());
        else
            Run(up, mid, down, out, width, column.data());
    }
    // The same loops in 32-byte vectors.
    __attribute__((target("avx2"))) static void RunAvx2(const BYTE* up, const BYTE* mid, const BYTE* down, BYTE* out,
                                                        int width, BYTE* c)
    {
        Run(up, mid, down, out, width, c);
    }
    __attribute__((always_inline)) static inline void Run(const BYTE* __restrict up, const BYTE* __restrict mid,
                                                          const BYTE* __restrict down, BYTE* __restrict out,
                                                          int width, BYTE* __restrict c)
    {
        const int length = width * D;
        for (int i = 0; i < length; ++i) {
            const BYTE m = Largest ? std::max(up[i], mid[i]) : std::min(up[i], mid[i]);
            c[i] = Largest ? std::max(m, down[i]) : std::min(m, down[i]);
        }
        const int end = (width - 1) * D;
        for (int i = D; i < end; ++i) {
            const BYTE m = Largest ? std::max(c[i - D], c[i]) : std::min(c[i - D], c[i]);
            out[i] = Largest ? std::max(m, c[i + D]) : std::min(m, c[i + D]);
        }
    }
};

inline BYTE Median3(BYTE a, BYTE b, BYTE c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Median of nine from sorted columns: with each column ordered low, middle,
// high, the median is the median of (largest low, median of middles,
// smallest high). Each column is sorted once for three outputs: 18 min/max
// a byte instead of the exchange network's 38.
template <int D>
struct MedianRows {
    std::vector<BYTE>& columns;
    void operator()(const BYTE* up, const BYTE* mid, const BYTE* down, BYTE* out, int width) const
    {
        const size_t length = static_cast<size_t>(width) * D;
        BYTE* low = columns.data();
        if (UseAvx2())
            RunAvx2(up, mid, down, out, width, low, low + length, low + 2 * length);
        else
            Run(up, mid, down, out, width, low, low + length, low + 2 * length);
    }
    // The same loops in 32-byte vectors.
    __attribute__((target("avx2"))) static void RunAvx2(const BYTE* up, const BYTE* mid, const BYTE* down, BYTE* out,
                                                        int width, BYTE* low, BYTE* middle, BYTE* high)
    {
        Run(up, mid, down, out, width, low, middle, high);
    }
    // Each plane its own restricted pointer: taken as offsets into one
    // block inside the function, the column loop was left in bytes.
    __attribute__((always_inline)) static inline void Run(const BYTE* __restrict up, const BYTE* __restrict mid,
                                                          const BYTE* __restrict down, BYTE* __restrict out,
                                                          int width, BYTE* __restrict low, BYTE* __restrict middle,
                                                          BYTE* __restrict high)
    {
        const int length = width * D;
        for (int i = 0; i < length; ++i) {
            const BYTE a = std::min(up[i], mid[i]), b = std::max(up[i], mid[i]);
            low[i] = std::min(a, down[i]);
            const BYTE c = std::max(a, down[i]);
            middle[i] = std::min(b, c);
            high[i] = std::max(b, c);
        }
        const int end = (width - 1) * D;
        for (int i = D; i < end; ++i) {
            const BYTE l = std::max(std::max(low[i - D], low[i]), low[i + D]);
            const BYTE h = std::min(std::min(high[i - D], high[i]), high[i + D]);
            const BYTE m = Median3(middle[i - D], middle[i], middle[i + D]);
            out[i] = Median3(l, m, h);
        }
    }
};

template <template <int> class Kernel>
void RankRows(const QnPixelRows& rows, int planes)
{
    std::vector<BYTE> scratch(static_cast<size_t>(planes) * rows.width * rows.bytesPerPixel);
    if (rows.bytesPerPixel == 3)
        FilterRows3x3<3>(rows, Kernel<3>{scratch});
    else
        FilterRows3x3<4>(rows, Kernel<4>{scratch});
}

template <int D>
using MinRows = ExtremeRows<D, false>;
template <int D>
using MaxRows = ExtremeRows<D, true>;

} // namespace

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
        RankRows<MedianRows>(rows, 3);
        break;
    case QnRank3x3::Min:
        RankRows<MinRows>(rows, 1);
        break;
    case QnRank3x3::Max:
        RankRows<MaxRows>(rows, 1);
        break;
    }
}

namespace {

// The convolution in Acc (int, or 16 bits for small masks) when no sum,
// quotient or blend can leave Acc's range, so the row loop vectorises on
// lanes of that width; Divide and Blend are the rule's two optional steps.
template <class Acc, bool Divide, bool Blend>
void ConvolveIn(const QnPixelRows& rows, const int mask[9], int divisor, int strength)
{
    const Acc m0 = static_cast<Acc>(mask[0]), m1 = static_cast<Acc>(mask[1]), m2 = static_cast<Acc>(mask[2]),
              m3 = static_cast<Acc>(mask[3]), m4 = static_cast<Acc>(mask[4]), m5 = static_cast<Acc>(mask[5]),
              m6 = static_cast<Acc>(mask[6]), m7 = static_cast<Acc>(mask[7]), m8 = static_cast<Acc>(mask[8]);
    const Acc d = static_cast<Acc>(divisor), k = static_cast<Acc>(strength);
    Filter3x3<!Divide>(rows, [=](BYTE a, BYTE b, BYTE c, BYTE dd, BYTE e, BYTE f, BYTE g, BYTE h, BYTE i) {
        Acc sum = static_cast<Acc>(m0 * a + m1 * b + m2 * c + m3 * dd + m4 * e + m5 * f + m6 * g + m7 * h + m8 * i);
        if (Divide)
            sum = static_cast<Acc>(sum / d);
        if (Blend)
            sum = static_cast<Acc>(e + static_cast<Acc>((sum - e) * k) / 10);
        return static_cast<BYTE>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    });
}

template <class Acc>
void ConvolveIn(const QnPixelRows& rows, const int mask[9], int divisor, int strength, bool divide, bool blend)
{
    if (divide)
        blend ? ConvolveIn<Acc, true, true>(rows, mask, divisor, strength)
              : ConvolveIn<Acc, true, false>(rows, mask, divisor, strength);
    else
        blend ? ConvolveIn<Acc, false, true>(rows, mask, divisor, strength)
              : ConvolveIn<Acc, false, false>(rows, mask, divisor, strength);
}

} // namespace

void QnRowsConvolve3x3(const QnPixelRows& rows, const int mask[9], int divisor, int strength)
{
    const bool divide = divisor != 0 && divisor != 1;
    const bool blend = strength != 10;
    // Largest sum in magnitude, then the blend's product, against int's range.
    std::int64_t weight = 0;
    for (int k = 0; k < 9; ++k)
        weight += mask[k] < 0 ? -static_cast<std::int64_t>(mask[k]) : mask[k];
    const std::int64_t sum = 255 * weight;
    const std::int64_t product = (sum + 255) * (strength < 0 ? -static_cast<std::int64_t>(strength) : strength);
    // 16 bits only without a division, which has no vector form.
    if (!divide && sum <= INT16_MAX && (!blend || product <= INT16_MAX)) {
        ConvolveIn<std::int16_t>(rows, mask, divisor, strength, divide, blend);
        return;
    }
    if (sum <= INT_MAX && (!blend || product <= INT_MAX)) {
        ConvolveIn<int>(rows, mask, divisor, strength, divide, blend);
        return;
    }
    const std::int64_t m[9] = {mask[0], mask[1], mask[2], mask[3], mask[4], mask[5], mask[6], mask[7], mask[8]};
    Filter3x3<false>(rows, [&](BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE f, BYTE g, BYTE h, BYTE i) {
        std::int64_t total = m[0] * a + m[1] * b + m[2] * c + m[3] * d + m[4] * e + m[5] * f + m[6] * g + m[7] * h + m[8] * i;
        if (divide)
            total /= divisor;
        if (blend)
            total = e + (total - e) * strength / 10;
        return Limit(total);
    });
}
