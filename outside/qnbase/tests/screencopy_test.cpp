// The screen copy's row conversion: each vector form against the plain one
// on random rows whose lengths leave every tail length of the 16- and
// 32-pixel steps (and the AVX2 step's 3 pixels of room) and several of the
// 64-pixel one, at byte alignments of source and destination that give the
// streamed forms' aligned stores heads of many lengths, with guard bytes
// after the row.
#include "qnbase/screencopy.h"
#include "qnwin/vectors.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(ScreenCopyRows, VectorFormsGiveThePlainBytes)
{
    const struct {
        const char* name;
        void (*convert)(const BYTE*, BYTE*, int);
        bool runs;
    } forms[] = {{"SSSE3", qnscreencopy::BgrxToBgrSsse3, qnscreencopy::HasSsse3()},
                 {"AVX2", qnscreencopy::BgrxToBgrAvx2, qnscreencopy::HasAvx2()},
                 {"AVX2 streamed", qnscreencopy::BgrxToBgrStreamedAvx2, qnscreencopy::HasAvx2()},
                 {"AVX-512 streamed", qnscreencopy::BgrxToBgrStreamedAvx512, QnVectorAvx512Vbmi()}};
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<int> lengths = {100, 127, 128, 129, 191, 192, 193, 255, 256, 257, 1920, 1921};
    for (int pixels = 1; pixels <= 70; ++pixels)
        lengths.push_back(pixels);
    for (int pixels : lengths)
        for (int shift : {0, 1, 3, 8, 13, 16, 29, 31}) {
            std::vector<BYTE> in(static_cast<size_t>(pixels) * 4 + shift);
            for (BYTE& b : in)
                b = static_cast<BYTE>(byte(random));
            const size_t outBytes = static_cast<size_t>(pixels) * 3 + shift + 32;
            std::vector<BYTE> want(outBytes, 0xA5);
            qnscreencopy::BgrxToBgrPlain(in.data() + shift, want.data() + shift, pixels);
            // The plain form itself: every pixel's first three bytes, in order.
            ASSERT_EQ(want[shift + 3 * (pixels - 1) + 2], in[shift + 4 * (pixels - 1) + 2]);
            ASSERT_EQ(want[shift + 3 * pixels], 0xA5);
            for (const auto& form : forms) {
                if (!form.runs)
                    continue;
                std::vector<BYTE> got(outBytes, 0xA5);
                form.convert(in.data() + shift, got.data() + shift, pixels);
                EXPECT_EQ(got, want) << form.name << ", " << pixels << " pixels, shift " << shift;
            }
        }
}

} // namespace
