/*
 * Trains small back-propagation networks end to end. XOR runs through synchronous TrainACycle
 * calls on the test's own thread. A two-class bar-image task runs through Start on the trainer's
 * thread and is then checked on images drawn after training.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "neuronkit.h"
#include "wait_until.h"

namespace {

SPair Pair(std::initializer_list<double> input, std::initializer_list<double> target) {
    SPair p;
    for (double x : input)
        p.m_input.Add(x);
    for (double t : target)
        p.m_target.Add(t);
    return p;
}

// Returns the index of the first largest value: ties go to the lower index, and an empty array
// gives 0.
int Largest(const C1dArray<double>& v) {
    int best = 0;
    for (int i = 1; i < v.GetSize(); ++i)
        if (v[i] > v[best])
            best = i;
    return best;
}

// A small deterministic generator for the test images.
struct Lcg {
    std::uint32_t state;
    double Next() {
        // Next keeps the top 24 bits of the state and scales them by 1/2^24 into [0, 1).
        state = state * 1664525u + 1013904223u;
        return (state >> 8) * (1.0 / 16777216.0);
    }
};

// 8 x 8 "images" with the trainer program's grey scale (0.9 black, 0.1
// white): class 0 has a dark vertical bar, class 1 a dark horizontal bar, at
// a random place, over speckled noise.
SPair BarImage(int cls, Lcg& rng) {
    SPair p;
    p.m_input.Resize(64);
    // at lies in 0 to 7. Bar pixels fall in (0.7, 0.9] and the rest in [0.1, 0.3), so the two
    // kinds never overlap in value.
    const int at = static_cast<int>(rng.Next() * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool bar = cls == 0 ? x == at : y == at;
            const double noise = 0.2 * rng.Next();
            p.m_input[y * 8 + x] = bar ? 0.9 - noise : 0.1 + noise;
        }
    p.m_target.Resize(2);
    p.m_target[0] = cls == 0 ? 0.9 : 0.1;
    p.m_target[1] = cls == 1 ? 0.9 : 0.1;
    return p;
}

} // namespace

TEST(Learning, Xor) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(2, 4, 1));
    net.SetRandomSeed(1);
    net.Randomize(-0.5, 0.5);
    C1dArray<SPair> pairs;
    pairs.Add(Pair({0, 0}, {0.1}));
    pairs.Add(Pair({0, 1}, {0.9}));
    pairs.Add(Pair({1, 0}, {0.9}));
    pairs.Add(Pair({1, 1}, {0.1}));

    CBackpropagateTrainer trainer;
    trainer.m_learningRate = 0.5;
    trainer.m_momentum = 0.5;
    ASSERT_TRUE(trainer.Setup(&net, &pairs));
    // Runs 4000 full passes over the four patterns at rate 0.5, after which each pattern must come
    // within 0.1 of its target.
    for (int cycle = 0; cycle < 4000; ++cycle)
        ASSERT_TRUE(trainer.TrainACycle());

    C1dArray<double> out;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(net.RunSync(pairs[k].m_input, out));
        EXPECT_NEAR(out[0], pairs[k].m_target[0], 0.1) << "pattern " << k;
    }
}

TEST(Learning, TwoClassImagesOnTheTrainersThread) {
    Lcg rng{12345};
    C1dArray<SPair> pairs;
    for (int k = 0; k < 128; ++k)
        pairs.Add(BarImage(k % 2, rng));

    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(64, 8, 2));
    net.Randomize(-0.5, 0.5);
    CBackpropagateTrainer trainer;
    trainer.m_learningRate = 0.1;
    trainer.m_momentum = 0.5;
    ASSERT_TRUE(trainer.Setup(&net, &pairs));
    trainer.SetNumberOfCycle(300);
    ASSERT_TRUE(trainer.Start());
    // The trainer thread clears m_bRunning once Algorithm returns, so this waits for all 300
    // cycles or an early end.
    ASSERT_TRUE(WaitUntil([&] { return !trainer.m_bRunning; }));

    // Images the network has not seen.
    int right = 0;
    C1dArray<double> out;
    for (int k = 0; k < 100; ++k) {
        const SPair p = BarImage(k % 2, rng);
        ASSERT_TRUE(net.RunSync(p.m_input, out));
        right += Largest(out) == k % 2;
    }
    EXPECT_GE(right, 95);
}
