#include "internal.h"
#include "qnipl/operations.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <immintrin.h>

using qnipl::setStatus;

namespace {

constexpr int kNoBin = -1;

// For every level 0..255 the bin it falls in, or kNoBin. False when the
// table's keys are not usable.
bool binsOf(const IplLUT* lut, int (&bin)[256])
{
    if (!lut || lut->num < 2 || lut->num > 257 || !lut->key) {
        return false;
    }
    for (int k = 1; k < lut->num; ++k) {
        if (lut->key[k] <= lut->key[k - 1]) {
            return false;
        }
    }
    for (int v = 0; v < 256; ++v) {
        bin[v] = kNoBin;
    }
    for (int k = 0; k + 1 < lut->num; ++k) {
        for (int v = lut->key[k] < 0 ? 0 : lut->key[k]; v < lut->key[k + 1] && v < 256; ++v) {
            bin[v] = k;
        }
    }
    return true;
}

// Per-channel level counts of an image with 1 or 3 channels. Neighbouring
// pixels often have the same level, and one counter incremented twice in a
// row waits for its own store: four sets of 32-bit counters, used in turn,
// break that chain. They are folded into the 64-bit totals often enough that
// none can overflow.
void countLevels(const IplImage* src, std::int64_t (&counts)[3][256])
{
    for (auto& c : counts) {
        for (auto& v : c) {
            v = 0;
        }
    }
    const int n = src->nChannels;
    const std::size_t rowValues = static_cast<std::size_t>(src->width) * n;
    // Rows per fold: each counter sees at most a quarter of the values.
    const int foldRows = static_cast<int>(std::clamp<std::size_t>((std::size_t(1) << 31) / rowValues, 1, INT_MAX));
    std::uint32_t part[4][3][256];
    for (int y0 = 0; y0 < src->height; y0 += foldRows) {
        std::memset(part, 0, sizeof part);
        const int y1 = std::min(src->height, y0 + foldRows);
        for (int y = y0; y < y1; ++y) {
            const auto* in = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
            std::size_t i = 0;
            if (n == 1) {
                for (; i + 4 <= rowValues; i += 4) {
                    ++part[0][0][in[i]];
                    ++part[1][0][in[i + 1]];
                    ++part[2][0][in[i + 2]];
                    ++part[3][0][in[i + 3]];
                }
                for (; i < rowValues; ++i) {
                    ++part[0][0][in[i]];
                }
            } else {
                for (; i + 6 <= rowValues; i += 6) {
                    ++part[0][0][in[i]];
                    ++part[0][1][in[i + 1]];
                    ++part[0][2][in[i + 2]];
                    ++part[1][0][in[i + 3]];
                    ++part[1][1][in[i + 4]];
                    ++part[1][2][in[i + 5]];
                }
                for (; i < rowValues; i += 3) {
                    ++part[2][0][in[i]];
                    ++part[2][1][in[i + 1]];
                    ++part[2][2][in[i + 2]];
                }
            }
        }
        for (const auto& set : part) {
            for (int c = 0; c < n; ++c) {
                for (int v = 0; v < 256; ++v) {
                    counts[c][v] += set[c][v];
                }
            }
        }
    }
}

// Maps grey levels through a 256-entry table 64 pixels a step: two
// two-table byte permutes look each level up in the table's low and high
// halves, and the level's top bit picks the half. All 64 levels are read
// before any is written, so mapping in place is safe. Gives the number of
// pixels done; the rest are the caller's.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int mapGreyAvx512(const unsigned char* in, unsigned char* out,
                                                                         int width, const unsigned char (&lut)[256])
{
    const __m512i t0 = _mm512_loadu_si512(lut), t1 = _mm512_loadu_si512(lut + 64);
    const __m512i t2 = _mm512_loadu_si512(lut + 128), t3 = _mm512_loadu_si512(lut + 192);
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i v = _mm512_loadu_si512(in + x);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(out + x, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    return x;
}

} // namespace

extern "C" void iplComputeHisto(IplImage* src, IplLUT** lut)
{
    qnipl::noteCall("iplComputeHisto", src, nullptr, {});
    if (!qnipl::usable(src) || !lut) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const int n = src->nChannels;
    for (int c = 0; c < n; ++c) {
        if (!lut[c] || lut[c]->num < 2 || lut[c]->num > 257) {
            setStatus(IPL_StsBadArg);
            return;
        }
    }
    for (int c = 0; c < n; ++c) {
        IplLUT* t = lut[c];
        if (!t->key) {
            t->key = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(t->num)));
            if (!t->key) {
                setStatus(IPL_StsNoMem);
                return;
            }
            for (int k = 0; k < t->num; ++k) {
                t->key[k] = k * 256 / (t->num - 1);
            }
        }
        if (!t->value) {
            t->value = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(t->num - 1)));
            if (!t->value) {
                setStatus(IPL_StsNoMem);
                return;
            }
        }
    }
    std::int64_t counts[3][256];
    countLevels(src, counts);
    for (int c = 0; c < n; ++c) {
        int bin[256];
        if (!binsOf(lut[c], bin)) {
            setStatus(IPL_StsBadArg);
            return;
        }
        for (int k = 0; k + 1 < lut[c]->num; ++k) {
            lut[c]->value[k] = 0;
        }
        for (int v = 0; v < 256; ++v) {
            if (bin[v] != kNoBin) {
                lut[c]->value[bin[v]] += static_cast<int>(counts[c][v]);
            }
        }
    }
    setStatus(IPL_StsOk);
}

extern "C" void iplHistoEqualize(IplImage* src, IplImage* dst, IplLUT** lut)
{
    qnipl::noteCall("iplHistoEqualize", src, dst, {});
    if (!qnipl::usable(src) || !qnipl::usable(dst) || !qnipl::sameShape(src, dst) || !lut) {
        setStatus(IPL_StsBadArg);
        return;
    }
    const int n = src->nChannels;
    unsigned char map[3][256];
    for (int c = 0; c < n; ++c) {
        int bin[256];
        if (!binsOf(lut[c], bin) || !lut[c]->value) {
            setStatus(IPL_StsBadArg);
            return;
        }
        const IplLUT* t = lut[c];
        const int bins = t->num - 1;
        std::int64_t total = 0;
        int first = -1;
        for (int k = 0; k < bins; ++k) {
            if (t->value[k] < 0) {
                setStatus(IPL_StsBadArg);
                return;
            }
            total += t->value[k];
            if (first < 0 && t->value[k] > 0) {
                first = k;
            }
        }
        for (int v = 0; v < 256; ++v) {
            map[c][v] = static_cast<unsigned char>(v);
        }
        if (first < 0 || total == t->value[first]) {
            continue;
        }
        const std::int64_t span = total - t->value[first];
        unsigned char out[257];
        std::int64_t cdf = 0;
        for (int k = 0; k < bins; ++k) {
            cdf += t->value[k];
            std::int64_t above = k <= first ? 0 : cdf - t->value[first];
            out[k] = static_cast<unsigned char>((above * 255 * 2 + span) / (2 * span));
        }
        for (int v = 0; v < 256; ++v) {
            if (bin[v] != kNoBin) {
                map[c][v] = out[bin[v]];
            }
        }
    }
    for (int y = 0; y < src->height; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(src->imageData) + static_cast<size_t>(y) * src->widthStep;
        auto* o = reinterpret_cast<unsigned char*>(dst->imageData) + static_cast<size_t>(y) * dst->widthStep;
        if (n == 1) {
            // Eight levels are read before any is written, so the stores
            // (which may land on the source) never hold up the next loads.
            const unsigned char* lut = map[0];
            int x = QnVectorAvx512Vbmi() ? mapGreyAvx512(in, o, src->width, map[0]) : 0;
            for (; x + 8 <= src->width; x += 8) {
                std::uint64_t v;
                std::memcpy(&v, in + x, 8);
                std::uint64_t r = 0;
                for (int k = 0; k < 8; ++k) {
                    r |= std::uint64_t(lut[(v >> (8 * k)) & 0xFF]) << (8 * k);
                }
                std::memcpy(o + x, &r, 8);
            }
            for (; x < src->width; ++x) {
                o[x] = lut[in[x]];
            }
            continue;
        }
        for (int x = 0; x < src->width; ++x, in += 3, o += 3) {
            o[0] = map[0][in[0]];
            o[1] = map[1][in[1]];
            o[2] = map[2][in[2]];
        }
    }
    setStatus(IPL_StsOk);
}
