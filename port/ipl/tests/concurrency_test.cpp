#include "test_image.h"

#include <thread>
#include <vector>

namespace {

// What a processing thread does to one frame, as the processors call it.
std::vector<int> processFrame(unsigned seed)
{
    ImagePtr src = makeImage(33, 17, 3);
    scramble(src.get(), seed);
    ImagePtr a = makeImage(33, 17, 3);
    ImagePtr b = makeImage(33, 17, 3, 255);
    iplMedianFilter(src.get(), a.get(), 4, 4, 2, 2);
    iplBlur(a.get(), a.get(), 2, 2, 1, 1);
    iplFixedFilter(a.get(), a.get(), IPL_GAUSSIAN_5x5);
    double xs = 0, ys = 0;
    iplGetRotateShift(16, 8, 20, &xs, &ys);
    iplRotate(a.get(), b.get(), 20, xs, ys, IPL_INTER_LINEAR);
    iplClose(b.get(), a.get(), 2);
    return pixels(a.get(), 1);
}

TEST(Concurrency, ThreadsWorkingOnTheirOwnImagesGetTheSingleThreadResults)
{
    std::vector<std::vector<int>> expected;
    for (unsigned seed = 0; seed < 4; ++seed) {
        expected.push_back(processFrame(seed));
    }
    std::vector<std::vector<int>> got(4);
    std::vector<std::thread> threads;
    for (unsigned seed = 0; seed < 4; ++seed) {
        threads.emplace_back([&, seed] {
            for (int round = 0; round < 5; ++round) {
                got[seed] = processFrame(seed);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(got, expected);
}

} // namespace
