#include "yuvrows.h"
#include "qnwin/vectors.h"

#include "dibrows.h"

#include <immintrin.h>

namespace qnbase::detail {

namespace {

inline BYTE Clamp(int v)
{
    return BYTE(v < 0 ? 0 : v > 255 ? 255 : v);
}

// BT.601 studio range to full-range BGR, 8-bit fixed point.
inline void YuvToBgr(int y, int u, int v, BYTE* out)
{
    const int c = 298 * (y - 16) + 128;
    const int d = u - 128, e = v - 128;
    out[0] = Clamp((c + 516 * d) >> 8);
    out[1] = Clamp((c - 100 * d - 208 * e) >> 8);
    out[2] = Clamp((c + 409 * e) >> 8);
}

// The vector forms hold the rule in 16-bit lanes. Each channel's sum A
// (up to 18 bits) is split as 256 * (y + a u + b v + k) + X, every
// coefficient's multiple of 256 taken out of it and the constant's
// floor too, so X = 42 y + ... + k0 is never negative and stays under
// 65536: A >> 8 is then the small part plus X >> 8 exactly, both in 16
// bits, and the pack's saturation is the rule's clamp.
//   blue:  298 y + 516 u - 70688          = 256 (y + 2u - 277)     + 42 y + 4 u + 224
//   green: 298 y - 100 u - 208 v + 34784  = 256 (y - u - v + 135)  + 42 y + 156 u + 48 v + 224
//   red:   298 y + 409 v - 56992          = 256 (y + v - 223)      + 42 y + 153 v + 96

// Byte selectors for one 16-byte lane of eight pixels.
struct LaneMasks {
    alignas(16) signed char y[16], u[16], v[16]; // a word per pixel from the input
    alignas(16) signed char bg0[16], r0[16];     // output bytes 0-15 from (blue, green) and red
    alignas(16) signed char bg1[16], r1[16];     // output bytes 16-23, in the low half
};

LaneMasks MakeMasks(bool uyvy)
{
    const int y0 = uyvy ? 1 : 0, u = uyvy ? 0 : 1, y1 = uyvy ? 3 : 2, v = uyvy ? 2 : 3;
    LaneMasks m{};
    for (int p = 0; p < 8; ++p) {
        const int group = 4 * (p / 2);
        m.y[2 * p] = static_cast<signed char>(group + (p % 2 ? y1 : y0));
        m.u[2 * p] = static_cast<signed char>(group + u);
        m.v[2 * p] = static_cast<signed char>(group + v);
        m.y[2 * p + 1] = m.u[2 * p + 1] = m.v[2 * p + 1] = -128;
    }
    // Blue and green come packed as bytes 0-7 and 8-15 of one register,
    // red as bytes 0-7 of another.
    for (int j = 0; j < 24; ++j) {
        const int p = j / 3, c = j % 3;
        const signed char fromBg = static_cast<signed char>(c == 0 ? p : c == 1 ? 8 + p : -128);
        const signed char fromR = static_cast<signed char>(c == 2 ? p : -128);
        if (j < 16) {
            m.bg0[j] = fromBg;
            m.r0[j] = fromR;
        } else {
            m.bg1[j - 16] = fromBg;
            m.r1[j - 16] = fromR;
        }
    }
    for (int j = 8; j < 16; ++j)
        m.bg1[j] = m.r1[j] = -128;
    return m;
}

const LaneMasks& MasksFor(bool uyvy)
{
    static const LaneMasks yuyv = MakeMasks(false), uyvyMasks = MakeMasks(true);
    return uyvy ? uyvyMasks : yuyv;
}

// Eight pixels a step; the rest, fewer than eight, by the plain rule.
__attribute__((target("ssse3"))) int Ssse3Pixels(const std::uint8_t* in, BYTE* out, int width, bool uyvy)
{
    const LaneMasks& m = MasksFor(uyvy);
    const auto load = [](const signed char* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i my = load(m.y), mu = load(m.u), mv = load(m.v);
    const __m128i bg0 = load(m.bg0), r0 = load(m.r0), bg1 = load(m.bg1), r1 = load(m.r1);
    const __m128i k42 = _mm_set1_epi16(42), k156 = _mm_set1_epi16(156), k48 = _mm_set1_epi16(48),
                  k153 = _mm_set1_epi16(153);
    const __m128i x224 = _mm_set1_epi16(224), x96 = _mm_set1_epi16(96);
    const __m128i kb = _mm_set1_epi16(-277), kg = _mm_set1_epi16(135), kr = _mm_set1_epi16(-223);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
        const __m128i y = _mm_shuffle_epi8(s, my), u = _mm_shuffle_epi8(s, mu), v = _mm_shuffle_epi8(s, mv);
        const __m128i y42 = _mm_mullo_epi16(y, k42);
        const __m128i xb = _mm_add_epi16(_mm_add_epi16(y42, _mm_slli_epi16(u, 2)), x224);
        const __m128i xg =
            _mm_add_epi16(_mm_add_epi16(y42, x224), _mm_add_epi16(_mm_mullo_epi16(u, k156), _mm_mullo_epi16(v, k48)));
        const __m128i xr = _mm_add_epi16(_mm_add_epi16(y42, _mm_mullo_epi16(v, k153)), x96);
        const __m128i b = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(u, u)),
                                        _mm_add_epi16(kb, _mm_srli_epi16(xb, 8)));
        const __m128i g = _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(y, u), v),
                                        _mm_add_epi16(kg, _mm_srli_epi16(xg, 8)));
        const __m128i r = _mm_add_epi16(_mm_add_epi16(y, v), _mm_add_epi16(kr, _mm_srli_epi16(xr, 8)));
        const __m128i blueGreen = _mm_packus_epi16(b, g), red = _mm_packus_epi16(r, r);
        const __m128i first = _mm_or_si128(_mm_shuffle_epi8(blueGreen, bg0), _mm_shuffle_epi8(red, r0));
        const __m128i last = _mm_or_si128(_mm_shuffle_epi8(blueGreen, bg1), _mm_shuffle_epi8(red, r1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x + 16), last);
    }
    return x;
}

// A lane's selector in both lanes.
__attribute__((target("avx2"))) inline __m256i BothLanes(const signed char* p)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

// Sixteen pixels a step, the same arithmetic as the SSSE3 step in each
// 128-bit lane (pixels 0-7 and 8-15).
__attribute__((target("avx2"))) int Avx2Pixels(const std::uint8_t* in, BYTE* out, int width, bool uyvy)
{
    const LaneMasks& m = MasksFor(uyvy);
    const __m256i my = BothLanes(m.y), mu = BothLanes(m.u), mv = BothLanes(m.v);
    const __m256i bg0 = BothLanes(m.bg0), r0 = BothLanes(m.r0), bg1 = BothLanes(m.bg1), r1 = BothLanes(m.r1);
    const __m256i k42 = _mm256_set1_epi16(42), k156 = _mm256_set1_epi16(156), k48 = _mm256_set1_epi16(48),
                  k153 = _mm256_set1_epi16(153);
    const __m256i x224 = _mm256_set1_epi16(224), x96 = _mm256_set1_epi16(96);
    const __m256i kb = _mm256_set1_epi16(-277), kg = _mm256_set1_epi16(135), kr = _mm256_set1_epi16(-223);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * x));
        const __m256i y = _mm256_shuffle_epi8(s, my), u = _mm256_shuffle_epi8(s, mu), v = _mm256_shuffle_epi8(s, mv);
        const __m256i y42 = _mm256_mullo_epi16(y, k42);
        const __m256i xb = _mm256_add_epi16(_mm256_add_epi16(y42, _mm256_slli_epi16(u, 2)), x224);
        const __m256i xg = _mm256_add_epi16(_mm256_add_epi16(y42, x224),
                                            _mm256_add_epi16(_mm256_mullo_epi16(u, k156), _mm256_mullo_epi16(v, k48)));
        const __m256i xr = _mm256_add_epi16(_mm256_add_epi16(y42, _mm256_mullo_epi16(v, k153)), x96);
        const __m256i b = _mm256_add_epi16(_mm256_add_epi16(y, _mm256_add_epi16(u, u)),
                                           _mm256_add_epi16(kb, _mm256_srli_epi16(xb, 8)));
        const __m256i g = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(y, u), v),
                                           _mm256_add_epi16(kg, _mm256_srli_epi16(xg, 8)));
        const __m256i r =
            _mm256_add_epi16(_mm256_add_epi16(y, v), _mm256_add_epi16(kr, _mm256_srli_epi16(xr, 8)));
        const __m256i blueGreen = _mm256_packus_epi16(b, g), red = _mm256_packus_epi16(r, r);
        const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, bg0), _mm256_shuffle_epi8(red, r0));
        const __m256i last = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, bg1), _mm256_shuffle_epi8(red, r1));
        BYTE* o = out + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 40), _mm256_extracti128_si256(last, 1));
    }
    return x;
}

// From an even pixel on.
void PlainPixels(const std::uint8_t* in, BYTE* out, int from, int width, bool uyvy)
{
    const int y0 = uyvy ? 1 : 0, u = uyvy ? 0 : 1, y1 = uyvy ? 3 : 2, v = uyvy ? 2 : 3;
    const std::uint8_t* s = in + 2 * from;
    for (int x = from; x < width; x += 2, s += 4) {
        YuvToBgr(s[y0], s[u], s[v], out + 3 * x);
        if (x + 1 < width)
            YuvToBgr(s[y1], s[u], s[v], out + 3 * (x + 1));
    }
}

} // namespace

void YuvRowPlain(const std::uint8_t* in, BYTE* out, int width, bool uyvy)
{
    PlainPixels(in, out, 0, width, uyvy);
}

void YuvRowSsse3(const std::uint8_t* in, BYTE* out, int width, bool uyvy)
{
    PlainPixels(in, out, Ssse3Pixels(in, out, width, uyvy), width, uyvy);
}

void YuvRowAvx2(const std::uint8_t* in, BYTE* out, int width, bool uyvy)
{
    const int x = Avx2Pixels(in, out, width, uyvy);
    const int y = x + Ssse3Pixels(in + 2 * x, out + 3 * x, width - x, uyvy);
    PlainPixels(in, out, y, width, uyvy);
}

void YuvRow(const std::uint8_t* in, BYTE* out, int width, bool uyvy)
{
    if (QnVectorAvx2())
        YuvRowAvx2(in, out, width, uyvy);
    else if (QnVectorSsse3())
        YuvRowSsse3(in, out, width, uyvy);
    else
        YuvRowPlain(in, out, width, uyvy);
}

} // namespace qnbase::detail
