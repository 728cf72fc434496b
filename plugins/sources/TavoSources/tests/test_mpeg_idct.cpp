// IEEE 1180 accuracy of the integer inverse DCT, with the standard's
// random-block procedure: random pixel blocks in [-L, H] go through a
// double-precision forward DCT, rounded and clipped to 12 bits; the
// double-precision inverse, rounded and clipped, is the reference. Every
// form of the transform the build has is held to it, and the vector forms
// to the portable one, bit for bit.
#include "MpegIdct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Reproduces the standard's pseudo-random sequence, so the test blocks are the reference ones.
class Ieee1180Random {
public:
    // The standard's generator (32-bit arithmetic), so the blocks are the
    // standard's blocks.
    int Next(int low, int high)
    {
        // A linear congruential step, wrapping modulo 2^32 through unsigned arithmetic.
        state_ = state_ * 1103515245u + 12345u;
        // Masking clears the top bit and bit 0, so i / 2147483647.0 stays below 1.
        const uint32_t i = state_ & 0x7ffffffe;
        double x = static_cast<double>(i) / 2147483647.0;
        x *= (low + high + 1);
        // x lies in [0, low + high + 1), so the result is in [-low, high]. With low 5 and high 5,
        // 0..10 less 5 gives -5..5.
        return static_cast<int>(x) - low;
    }

private:
    // Seed 1 is fresh for each test, so every instance sees the same block sequence.
    uint32_t state_ = 1;
};

double g_cos[8][8];  // g_cos[u][x] = c(u)/2 * cos((2x+1) u pi / 16)

// c(0)/2 = (1/sqrt 2)/2 = sqrt(0.125). This makes the table orthonormal, so the forward and
// inverse transforms share it.
void InitCos()
{
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            g_cos[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16);
}

// A separable transform: each row of in goes into tmp, then each column of tmp. out holds vertical
// frequency v as the row and horizontal u as the column.
void ForwardDct(const double in[64], double out[64])
{
    double tmp[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x)
                s += g_cos[u][x] * in[y * 8 + x];
            tmp[y * 8 + u] = s;
        }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
                s += g_cos[v][y] * tmp[y * 8 + u];
            out[v * 8 + u] = s;
        }
}

// Uses the same table transposed, rows of coefficients first and then columns, giving pixels in
// the same row-major layout.
void InverseDctReference(const double in[64], double out[64])
{
    double tmp[64];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u)
                s += g_cos[u][x] * in[v * 8 + u];
            tmp[v * 8 + x] = s;
        }
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                s += g_cos[v][y] * tmp[v * 8 + x];
            out[y * 8 + x] = s;
        }
}

double Clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Pixels are drawn from [-low, high] and multiplied by sign, so -1 tests the mirrored range.
struct Range {
    int low, high, sign;
};

void PrintTo(const Range& r, std::ostream* os) { *os << "[-" << r.low << ", " << r.high << "] x " << r.sign; }

struct Transform {
    const char* name;
    void (*run)(int16_t*);
};

void PrintTo(const Transform& t, std::ostream* os) { *os << t.name; }

// The two-block forms, one slot at a time: the other slot holds the
// block's transpose, so the two halves of the vector differ.
template <void (*kPair)(int16_t*, int16_t*), bool kSecond>
void PairSlot(int16_t* block)
{
    alignas(16) int16_t other[64];
    for (int i = 0; i < 64; ++i)
        other[i] = block[(i % 8) * 8 + i / 8];
    if (kSecond)
        kPair(other, block);
    else
        kPair(block, other);
}

// Portable and the dispatched InverseDct and InverseDctPair are always present. SSE2 builds add
// the SSE2 form, plus the AVX2 pair in both slots when InverseDctHasAvx2() reports it.
std::vector<Transform> Transforms()
{
    std::vector<Transform> t = {{"Portable", mpeg::InverseDctPortable}};
#if defined(__SSE2__)
    t.push_back({"Sse2", mpeg::InverseDctSse2});
    if (mpeg::InverseDctHasAvx2()) {
        t.push_back({"Avx2PairFirst", PairSlot<mpeg::InverseDctPairAvx2, false>});
        t.push_back({"Avx2PairSecond", PairSlot<mpeg::InverseDctPairAvx2, true>});
    }
#endif
    t.push_back({"Chosen", mpeg::InverseDct});
    t.push_back({"ChosenPairFirst", PairSlot<mpeg::InverseDctPair, false>});
    t.push_back({"ChosenPairSecond", PairSlot<mpeg::InverseDctPair, true>});
    return t;
}

class Ieee1180 : public ::testing::TestWithParam<std::tuple<Range, Transform>> {};

TEST_P(Ieee1180, TenThousandRandomBlocksWithinLimits)
{
    // Fills the cosine table that ForwardDct and InverseDctReference read; it must run before
    // either.
    InitCos();
    const Range r = std::get<0>(GetParam());
    void (*const idct)(int16_t*) = std::get<1>(GetParam()).run;
    Ieee1180Random rng;
    constexpr int kBlocks = 10000;
    int64_t errSum[64] = {}, errSq[64] = {};
    int peak = 0;
    for (int b = 0; b < kBlocks; ++b) {
        double pixels[64], coeff[64];
        for (int i = 0; i < 64; ++i)
            pixels[i] = r.sign * rng.Next(r.low, r.high);
        ForwardDct(pixels, coeff);
        alignas(16) int16_t block[64];
        double quantised[64];
        for (int i = 0; i < 64; ++i) {
            // Rounds half up and clips to the 12-bit coefficient range -2048..2047.
            quantised[i] = Clip(std::floor(coeff[i] + 0.5), -2048, 2047);
            block[i] = static_cast<int16_t>(quantised[i]);
        }
        double ref[64];
        // The reference inverts the same rounded, clipped coefficients the integer transform gets.
        InverseDctReference(quantised, ref);
        idct(block);
        for (int i = 0; i < 64; ++i) {
            // Expected samples are rounded and clipped to -256..255, like the integer output.
            const int expected = static_cast<int>(Clip(std::floor(ref[i] + 0.5), -256, 255));
            const int err = block[i] - expected;
            peak = std::max(peak, std::abs(err));
            errSum[i] += err;
            errSq[i] += err * err;
        }
    }
    // These are the IEEE 1180 limits: peak error 1, per-pixel mean square 0.06 and mean 0.015,
    // overall mean square 0.02 and mean 0.0015.
    EXPECT_LE(peak, 1);
    double totalSum = 0, totalSq = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_LE(static_cast<double>(errSq[i]) / kBlocks, 0.06) << "pixel " << i;
        EXPECT_LE(std::fabs(static_cast<double>(errSum[i]) / kBlocks), 0.015) << "pixel " << i;
        totalSum += errSum[i];
        totalSq += errSq[i];
    }
    EXPECT_LE(totalSq / (64.0 * kBlocks), 0.02);
    EXPECT_LE(std::fabs(totalSum) / (64.0 * kBlocks), 0.0015);
}

// The ranges [-256, 255], [-5, 5] and [-300, 300], each also negated, are crossed with every
// transform.
INSTANTIATE_TEST_SUITE_P(StandardRanges, Ieee1180,
                         ::testing::Combine(::testing::Values(Range{256, 255, 1}, Range{5, 5, 1}, Range{300, 300, 1},
                                                              Range{256, 255, -1}, Range{5, 5, -1},
                                                              Range{300, 300, -1}),
                                            ::testing::ValuesIn(Transforms())),
                         [](const ::testing::TestParamInfo<std::tuple<Range, Transform>>& info) {
                             const Range& r = std::get<0>(info.param);
                             std::ostringstream name;
                             // Names come out as, for example, L256H255Negated_Sse2.
                             name << "L" << r.low << "H" << r.high << (r.sign < 0 ? "Negated" : "") << "_"
                                  << std::get<1>(info.param).name;
                             return name.str();
                         });

class IdctForms : public ::testing::TestWithParam<Transform> {};

TEST_P(IdctForms, ZeroBlockGivesZeroAndDcOnlyIsFlat)
{
    void (*const idct)(int16_t*) = GetParam().run;
    alignas(16) int16_t block[64] = {};
    idct(block);
    for (int16_t v : block)
        EXPECT_EQ(v, 0);
    // DC 1024 is mid-grey 128 everywhere (intra DC of value 128 * 8).
    std::memset(block, 0, sizeof block);
    // With the orthonormal scaling, a DC-only block gives DC / 8 in every sample: 1024 / 8 = 128.
    block[0] = 1024;
    idct(block);
    for (int16_t v : block)
        EXPECT_EQ(v, 128);
    // Extreme coefficients stay clipped to -256..255.
    for (int16_t& v : block)
        v = 2047;
    // With every coefficient at the maximum, this checks that the output stays clipped.
    idct(block);
    for (int16_t v : block) {
        EXPECT_GE(v, -256);
        EXPECT_LE(v, 255);
    }
}

// Blocks that stress the integer ranges: every coefficient at either end
// (row sums past 16 bits, which the row pass wraps, and column sums past
// 32 bits before the rotation), checkerboards of the extremes, a lone
// coefficient at every position, and blocks of a damaged stream's typical
// mix (a few large values among zeros).
std::vector<std::vector<int16_t>> StressBlocks()
{
    std::vector<std::vector<int16_t>> blocks;
    for (int16_t v : {2047, -2048, 1, -1})
        blocks.emplace_back(64, v);
    for (int parity = 0; parity < 2; ++parity) {
        std::vector<int16_t> b(64);
        for (int i = 0; i < 64; ++i)
            b[i] = ((i / 8 + i % 8 + parity) & 1) ? 2047 : -2048;
        blocks.push_back(b);
        for (int i = 0; i < 64; ++i)
            b[i] = (((i / 8) + parity) & 1) ? -2048 : 2047;
        blocks.push_back(b);
    }
    // A lone coefficient at each of the 64 positions with three values gives 192 blocks.
    for (int pos = 0; pos < 64; ++pos)
        for (int16_t v : {2047, -2048, 7}) {
            std::vector<int16_t> b(64, 0);
            b[pos] = v;
            blocks.push_back(b);
        }
    // A fixed seed gives every form the same 2000 random blocks.
    std::mt19937 rng(1180);
    std::uniform_int_distribution<int> any(-2048, 2047), small(-40, 40), pos(0, 63), sign(0, 1);
    for (int n = 0; n < 2000; ++n) {
        std::vector<int16_t> b(64, 0);
        // Cycles through four kinds: any values, random extremes, six random coefficients, and a
        // DC with ten small ones. Positions may repeat, so fewer coefficients may end up set.
        switch (n % 4) {
        case 0:
            for (auto& v : b)
                v = static_cast<int16_t>(any(rng));
            break;
        case 1:
            for (auto& v : b)
                v = static_cast<int16_t>(sign(rng) ? 2047 : -2048);
            break;
        case 2:
            for (int k = 0; k < 6; ++k)
                b[pos(rng)] = static_cast<int16_t>(any(rng));
            break;
        default:
            b[0] = static_cast<int16_t>(any(rng));
            for (int k = 0; k < 10; ++k)
                b[pos(rng)] = static_cast<int16_t>(small(rng));
            break;
        }
        blocks.push_back(b);
    }
    return blocks;
}

TEST_P(IdctForms, SameOutputAsPortableFormOnStressBlocks)
{
    // Every form, the portable one included, must give the portable form's output bit for bit.
    // ASSERT_EQ ends the test at the first differing sample.
    void (*const idct)(int16_t*) = GetParam().run;
    int index = 0;
    for (const std::vector<int16_t>& input : StressBlocks()) {
        alignas(16) int16_t expected[64], actual[64];
        std::memcpy(expected, input.data(), sizeof expected);
        std::memcpy(actual, input.data(), sizeof actual);
        mpeg::InverseDctPortable(expected);
        idct(actual);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(actual[i], expected[i]) << "block " << index << ", sample " << i;
        ++index;
    }
}

// One instance per transform, named by its name.
INSTANTIATE_TEST_SUITE_P(Forms, IdctForms, ::testing::ValuesIn(Transforms()),
                         [](const ::testing::TestParamInfo<Transform>& info) { return std::string(info.param.name); });

}  // namespace
