#include "test_image.h"
#include "qnipl/recorder.h"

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

namespace {

// The test recorder sees its own thread's calls, with their arguments, and
// counts pixel blocks given out; another thread's work stays out of it.
TEST(Recorder, SeesItsOwnThreadOnly)
{
    CQnIplRecorder recorder;
    std::thread other([] { processFrame(1); });
    other.join();
    EXPECT_TRUE(recorder.Calls().empty());

    ImagePtr src = makeImage(33, 17, 3);
    ImagePtr dst(iplCloneImage(src.get()));
    iplBlur(src.get(), dst.get(), 4, 3, 2, 1);
    double xs = 0, ys = 0;
    iplGetRotateShift(16, 8, 20, &xs, &ys);
    iplGetPixel(src.get(), 0, 0, &xs);
    EXPECT_EQ(recorder.PixelAllocations(), 2);
    const std::vector<QnIplCall> blur = recorder.CallsTo("iplBlur");
    ASSERT_EQ(blur.size(), 1u);
    EXPECT_EQ(blur[0].args, (std::vector<double>{4, 3, 2, 1}));
    EXPECT_EQ(blur[0].src, src.get());
    EXPECT_EQ(blur[0].dst, dst.get());
    ASSERT_EQ(recorder.CallsTo("iplGetRotateShift").size(), 1u);
    EXPECT_EQ(recorder.CallsTo("iplGetRotateShift")[0].args, (std::vector<double>{16, 8, 20}));
    EXPECT_TRUE(recorder.CallsTo("iplGetPixel").empty()) << "pixel access is not recorded";

    // A second recorder on the same thread is ignored while the first lives.
    {
        CQnIplRecorder nested;
        iplSet(src.get(), 3);
        EXPECT_TRUE(nested.Calls().empty());
    }
    EXPECT_EQ(recorder.CallsTo("iplSet").size(), 1u);
    recorder.Clear();
    EXPECT_EQ(recorder.PixelAllocations(), 0);
}

} // namespace
