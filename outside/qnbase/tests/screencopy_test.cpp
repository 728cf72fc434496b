// The screen copy's row conversion: the vector form, cached and streamed,
// against the plain one on random rows whose lengths leave many tail
// lengths, at several byte alignments of source and destination (the
// streamed form starts with plain pixels up to a 16-byte boundary), with
// guard bytes after the row.
#include "qnbase/screencopy.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(ScreenCopyRows, VectorFormGivesThePlainBytes)
{
    if (!qnscreencopy::HasSsse3())
        GTEST_SKIP() << "no SSSE3 on this CPU";
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int pixels : {1, 5, 15, 16, 17, 31, 32, 33, 47, 48, 100, 1920, 1921})
        for (int shift : {0, 1, 3, 8, 13})
            for (bool stream : {false, true}) {
                std::vector<BYTE> in(static_cast<size_t>(pixels) * 4 + shift);
                for (BYTE& b : in)
                    b = static_cast<BYTE>(byte(random));
                const size_t outBytes = static_cast<size_t>(pixels) * 3 + shift + 16;
                std::vector<BYTE> want(outBytes, 0xA5), got(outBytes, 0xA5);
                qnscreencopy::BgrxToBgrPlain(in.data() + shift, want.data() + shift, pixels);
                qnscreencopy::BgrxToBgrSsse3(in.data() + shift, got.data() + shift, pixels, stream);
                EXPECT_EQ(got, want) << pixels << " pixels, shift " << shift << (stream ? ", streamed" : "");
                // The plain form itself: every pixel's first three bytes, in order.
                EXPECT_EQ(want[shift + 3 * (pixels - 1) + 2], in[shift + 4 * (pixels - 1) + 2]);
                EXPECT_EQ(want[shift + 3 * pixels], 0xA5);
            }
}

} // namespace
