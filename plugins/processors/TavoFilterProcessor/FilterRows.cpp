#include "FilterRows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool UseAvx2()
{
    // Our own run-time test rather than ifunc clones, whose resolvers run
    // before the sanitizer runtimes are ready.
    static const bool yes = __builtin_cpu_supports("avx2") && !std::getenv("QN_NO_AVX2");
    return yes;
}

// N bytes a pixel; a block of 16 pixels keeps each byte's channel fixed, so
// the loops over a block are byte loops of constant length the vectoriser
// fills whole registers with. A block is first tested for any full match
// (frames rarely hold the colour) and only then changed pixel by pixel.
template <int N> inline void BlackenBody(const CDibImage::SRows& rows, DWORD colour)
{
    constexpr int kBlock = 16 * N;
    const std::uint8_t channel[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                     static_cast<std::uint8_t>(colour)};
    std::uint8_t pattern[kBlock], care[kBlock], first[kBlock];
    for (int j = 0; j < kBlock; ++j) {
        pattern[j] = j % N < 3 ? channel[j % N] : 0;
        care[j] = j % N < 3 ? 0xFF : 0;
        first[j] = j % N == 0 ? 0xFF : 0;
    }
    auto pixel = [&](std::uint8_t* p) {
        if (p[0] == channel[0] && p[1] == channel[1] && p[2] == channel[2])
            p[0] = p[1] = p[2] = 0;
    };
    // In memory order, as one run when the rows have no padding.
    auto run = [&](std::uint8_t* row, std::ptrdiff_t width) {
        std::ptrdiff_t x = 0;
        for (; x + 16 <= width; x += 16) {
            std::uint8_t* __restrict p = row + N * x;
            // Two spare zero bytes let every byte look two ahead.
            std::uint8_t same[kBlock + 2] = {};
            for (int j = 0; j < kBlock; ++j)
                same[j] = ((p[j] ^ pattern[j]) & care[j]) == 0 ? 0xFF : 0;
            std::uint8_t any = 0;
            for (int j = 0; j < kBlock; ++j)
                any |= same[j] & same[j + 1] & same[j + 2] & first[j];
            if (any)
                for (int k = 0; k < 16; ++k)
                    pixel(p + N * k);
        }
        for (; x < width; ++x)
            pixel(row + N * x);
    };
    if (rows.IsOneRun()) {
        run(rows.Lowest(), static_cast<std::ptrdiff_t>(rows.width) * rows.height);
        return;
    }
    for (int k = 0; k < rows.height; ++k)
        run(rows.Row(rows.step < 0 ? rows.height - 1 - k : k), rows.width);
}

__attribute__((target("avx2"))) void BlackenAvx2(const CDibImage::SRows& rows, DWORD colour)
{
    if (rows.bytesPerPixel == 3)
        BlackenBody<3>(rows, colour);
    else
        BlackenBody<4>(rows, colour);
}

void BlackenPlain(const CDibImage::SRows& rows, DWORD colour)
{
    if (rows.bytesPerPixel == 3)
        BlackenBody<3>(rows, colour);
    else
        BlackenBody<4>(rows, colour);
}

} // namespace

void BlackenColourRows(const CDibImage::SRows& rows, DWORD colour)
{
    if (UseAvx2())
        BlackenAvx2(rows, colour);
    else
        BlackenPlain(rows, colour);
}
