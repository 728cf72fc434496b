/*
 * Checks CBackpropagateNeuralNet by hand: layer numbering and the bounds of the lookups, Create's
 * size limits, neuron replacement, and a forward pass with a distinct weight on each axon. It also
 * checks single Learn steps against hand-worked numbers and against central differences, seeded
 * randomising, and output into an MFC array. Most cases make the network linear first, so every
 * expected value can be worked out exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "neuronkit.h"

namespace {

// Swaps every hidden and output neuron for an IDENTITY one with zero bias; with alpha and beta at
// 1, Fire then yields input plus bias.
void MakeLinear(CBackpropagateNeuralNet& net) {
    for (int id = net.m_nInputs; id < net.m_nNeurons; ++id)
        ASSERT_NE(net.ReplaceNeuron(id, CNeuron::IDENTITY, 0.0, false), nullptr);
}

C1dArray<double> Vector(std::initializer_list<double> values) {
    C1dArray<double> v;
    for (double x : values)
        v.Add(x);
    return v;
}

} // namespace

TEST(CBackpropagateNeuralNet, CreateNumbersNeuronsByLayer) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(3, 2, 4));
    // 3 + 2 + 4 = 9 neurons, numbered inputs 0 to 2, hidden 3 and 4, and outputs 5 to 8.
    EXPECT_EQ(net.m_nNeurons, 9);
    EXPECT_EQ(net.m_nInputs, 3);
    EXPECT_EQ(net.m_nOutputs, 4);
    EXPECT_EQ(net.HiddenCount(), 2);
    EXPECT_EQ(net.InputNeuronId(2), 2);
    EXPECT_EQ(net.HiddenNeuronId(0), 3);
    EXPECT_EQ(net.OutputNeuronId(3), 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(net.OutputNeuron(i), net.m_pNeurons[net.OutputNeuronId(i)]);
    EXPECT_EQ(net.InputNeuron(0)->m_type, CNeuron::IDENTITY);
    EXPECT_EQ(net.HiddenNeuron(1)->m_type, CNeuron::SIGMOID);
    EXPECT_EQ(net.OutputNeuron(0)->m_type, CNeuron::SIGMOID);

    // Out of range: no neuron, no id, no axon.
    EXPECT_EQ(net.InputNeuron(3), nullptr);
    EXPECT_EQ(net.HiddenNeuron(-1), nullptr);
    EXPECT_EQ(net.OutputNeuronId(4), -1);
    EXPECT_EQ(net.Neuron(9), nullptr);
    // Axons are addressed as (from, to): input 3 and hidden 2 do not exist in a 3-2-4 net, and
    // neither does output 4.
    EXPECT_EQ(net.InputHiddenAxon(3, 0), nullptr);
    EXPECT_EQ(net.InputHiddenAxon(0, 2), nullptr);
    EXPECT_EQ(net.HiddenOutputAxon(2, 0), nullptr);
    EXPECT_EQ(net.InputHiddenDelta(3, 0), nullptr);
    EXPECT_EQ(net.HiddenOutputDelta(0, 4), nullptr);
    EXPECT_EQ(net.HiddenOutputAxon(0, 4), nullptr);
    EXPECT_NE(net.HiddenOutputAxon(1, 3), nullptr);

    // Creating again replaces the network.
    ASSERT_TRUE(net.Create(1, 1, 1));
    EXPECT_EQ(net.m_nNeurons, 3);
    // Destroy leaves an empty net whose lookups return nullptr.
    net.Destroy();
    EXPECT_EQ(net.m_nNeurons, 0);
    EXPECT_EQ(net.InputNeuron(0), nullptr);
}

TEST(CBackpropagateNeuralNet, CreateRefusesSizesBeyondTheLimits) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(2, 2, 2));
    // A negative int handed over as unsigned arrives as a huge size.
    EXPECT_FALSE(net.Create(static_cast<unsigned>(-4), 2, 2));
    EXPECT_EQ(net.m_nNeurons, 0);
    EXPECT_FALSE(net.Create(1u << 13, 1u << 12, 1));
    // A network of no neurons at all is accepted.
    EXPECT_TRUE(net.Create(0, 0, 0));
}

TEST(CBackpropagateNeuralNet, ReplaceNeuronKeepsItsConnections) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(1, 1, 1));
    net.InputHiddenAxon(0, 0)->m_weight = 0.75;
    // In a 1-1-1 net, id 1 is the hidden neuron; the 0.75 weight on the axon into it survives the
    // swap, so that weight is not held by the replaced neuron.
    CNeuron* fresh = net.ReplaceNeuron(1, CNeuron::TANH, 0.0, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(net.m_pNeurons[1], fresh);
    EXPECT_EQ(net.HiddenNeuron(0), fresh);
    EXPECT_EQ(fresh->m_type, CNeuron::TANH);
    EXPECT_EQ(net.InputHiddenAxon(0, 0)->m_weight, 0.75);

    EXPECT_EQ(net.ReplaceNeuron(1, 5, 0.0, false), nullptr) << "no such type";
    EXPECT_EQ(net.ReplaceNeuron(3, CNeuron::SIGN, 0.0, false), nullptr) << "no such id";
    // Neither failed call touched the table entry.
    EXPECT_EQ(net.m_pNeurons[1], fresh);
}

TEST(CBackpropagateNeuralNet, RunSyncWiresEveryAxonToItsOwnPair) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(2, 2, 2));
    MakeLinear(net);
    // Each of the four input-hidden weights differs, so a swapped index would change the hidden
    // sums.
    net.InputHiddenAxon(0, 0)->m_weight = 0.1;
    net.InputHiddenAxon(1, 0)->m_weight = 0.2;
    net.InputHiddenAxon(0, 1)->m_weight = 0.3;
    net.InputHiddenAxon(1, 1)->m_weight = 0.4;
    net.HiddenNeuron(1)->m_bias = 1.0;
    net.HiddenOutputAxon(0, 0)->m_weight = 2.0;
    net.HiddenOutputAxon(1, 0)->m_weight = -1.0;
    net.HiddenOutputAxon(0, 1)->m_weight = 1.0;
    net.OutputNeuron(0)->m_bias = 0.5;

    // Starts with 7 elements to show that RunSync resizes the output to the 2 outputs.
    C1dArray<double> output(7);
    ASSERT_TRUE(net.RunSync(Vector({1.0, 2.0}), output));
    ASSERT_EQ(output.GetSize(), 2);
    // hidden 0.1 + 0.4 = 0.5 and 0.3 + 0.8 + 1 = 2.1
    EXPECT_DOUBLE_EQ(net.HiddenNeuron(0)->m_activation, 0.5);
    EXPECT_DOUBLE_EQ(net.HiddenNeuron(1)->m_activation, 2.1);
    // Output 0 is 2 * 0.5 + (-1) * 2.1 + 0.5 = -0.6. Output 1 gets 1 * 0.5 from hidden 0 and
    // nothing from hidden 1, whose axon to it must keep a zero weight for 0.5 to hold.
    EXPECT_DOUBLE_EQ(output[0], 2 * 0.5 - 2.1 + 0.5);
    EXPECT_DOUBLE_EQ(output[1], 0.5);

    C1dArray<double> fromGet;
    net.GetOutput(fromGet);
    ASSERT_EQ(fromGet.GetSize(), 2);
    EXPECT_EQ(fromGet[0], output[0]);

    EXPECT_FALSE(net.RunSync(Vector({1.0}), output)) << "one input short";
}

namespace {

// One hand-worked Learn step: which neurons are frozen and the weights and biases expected
// afterwards.
struct LearnCase {
    const char* name;
    bool frozenHidden;
    bool frozenOutput;
    double w1, b1, w2, b2; // expected after the step
};

// 1-1-1, all IDENTITY: w1 0.5, b1 0.25, w2 2, b2 -0.5; input 1, target 2.
// Forward: hidden 0.75, output 1.0; error term out 1, hidden 2 * 1 = 2.
// Rate 0.1, momentum 0.5, last deltas: w1 0.4, w2 0.2, b2 0.1, b1 0.
//   w2 += 0.1 * 1 * 0.75 + 0.5 * 0.2 = 0.175    b2 += 0.1 + 0.05 = 0.15
//   w1 += 0.1 * 2 * 1 + 0.5 * 0.4 = 0.4         b1 += 0.2
const LearnCase kLearnCases[] = {
    {"both learn", false, false, 0.9, 0.45, 2.175, -0.35},
    {"output frozen, error still flows back", false, true, 0.9, 0.45, 2.0, -0.5},
    {"hidden frozen", true, false, 0.5, 0.25, 2.175, -0.35},
};

} // namespace

TEST(CBackpropagateNeuralNet, LearnStepsEveryWeightAndBiasByHand) {
    for (const LearnCase& c : kLearnCases) {
        CBackpropagateNeuralNet net;
        ASSERT_TRUE(net.Create(1, 1, 1));
        MakeLinear(net);
        CNeuron* hidden = net.HiddenNeuron(0);
        CNeuron* output = net.OutputNeuron(0);
        net.InputHiddenAxon(0, 0)->m_weight = 0.5;
        *net.InputHiddenDelta(0, 0) = 0.4;
        net.HiddenOutputAxon(0, 0)->m_weight = 2.0;
        *net.HiddenOutputDelta(0, 0) = 0.2;
        hidden->m_bias = 0.25;
        output->m_bias = -0.5;
        output->m_biasDelta = 0.1;
        hidden->m_frozen = c.frozenHidden;
        // Freezing a neuron holds its incoming weight, its bias and its bias delta, yet the first
        // two cases show that error still passes back through a frozen output.
        output->m_frozen = c.frozenOutput;

        SPair pair;
        pair.m_input = Vector({1.0});
        pair.m_target = Vector({2.0});
        // Learn returns 1.0 here, where target 2 minus output 1.0 is 1.
        EXPECT_DOUBLE_EQ(net.Learn(pair, 0.1, 0.5), 1.0) << c.name;
        EXPECT_DOUBLE_EQ(net.InputHiddenAxon(0, 0)->m_weight, c.w1) << c.name;
        EXPECT_DOUBLE_EQ(hidden->m_bias, c.b1) << c.name;
        EXPECT_DOUBLE_EQ(net.HiddenOutputAxon(0, 0)->m_weight, c.w2) << c.name;
        EXPECT_DOUBLE_EQ(output->m_bias, c.b2) << c.name;
        // A frozen output keeps the old 0.1; otherwise the delta records the 0.15 just added to
        // the bias, for momentum to use on the next step.
        EXPECT_DOUBLE_EQ(output->m_biasDelta, c.frozenOutput ? 0.1 : 0.15) << c.name;
    }
}

// Without momentum a step moves each weight by -rate * dE/dw, E half the
// summed squared error; compare with central differences on a wider net
// with mixed transfer functions, so a swapped index or sign shows.
TEST(CBackpropagateNeuralNet, LearnFollowsTheNumericGradient) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(3, 4, 2));
    net.SetRandomSeed(7);
    net.Randomize(-1.0, 1.0);
    // Replaced after Randomize, these neurons carry the given biases 0.3 and -0.2 instead of
    // random ones.
    net.ReplaceNeuron(net.HiddenNeuronId(1), CNeuron::TANH, 0.3, false);
    net.ReplaceNeuron(net.OutputNeuronId(1), CNeuron::IDENTITY, -0.2, false);
    SPair pair;
    pair.m_input = Vector({0.3, -0.7, 0.9});
    pair.m_target = Vector({0.9, 0.1});

    auto halfError = [&] {
        C1dArray<double> out;
        net.RunSync(pair.m_input, out);
        double e = 0;
        for (int o = 0; o < 2; ++o)
            e += 0.5 * (pair.m_target[o] - out[o]) * (pair.m_target[o] - out[o]);
        return e;
    };
    // The 12 input-hidden axons come first with hidden varying fastest, then the 8 hidden-output
    // ones, so axon k below 12 runs from input k/4 to hidden k%4.
    std::vector<CAxon*> axons;
    for (int i = 0; i < 3; ++i)
        for (int h = 0; h < 4; ++h)
            axons.push_back(net.InputHiddenAxon(i, h));
    for (int h = 0; h < 4; ++h)
        for (int o = 0; o < 2; ++o)
            axons.push_back(net.HiddenOutputAxon(h, o));
    std::vector<double> before, gradient;
    const double eps = 1e-6;
    for (CAxon* a : axons) {
        const double w = a->m_weight;
        a->m_weight = w + eps;
        const double up = halfError();
        a->m_weight = w - eps;
        const double down = halfError();
        // Each weight is put back before the next probe, so every difference is taken around the
        // same point.
        a->m_weight = w;
        before.push_back(w);
        gradient.push_back((up - down) / (2 * eps));
    }
    const double rate = 0.01;
    // Momentum 0 makes the step exactly -rate times the gradient; the 1e-9 tolerance allows for
    // the finite-difference error at eps 1e-6.
    net.Learn(pair, rate, 0.0);
    for (std::size_t k = 0; k < axons.size(); ++k)
        EXPECT_NEAR(axons[k]->m_weight - before[k], -rate * gradient[k], 1e-9) << "axon " << k;
}

TEST(CBackpropagateNeuralNet, RandomizeStaysInRangeAndRepeatsForASeed) {
    CBackpropagateNeuralNet a, b;
    ASSERT_TRUE(a.Create(5, 3, 2));
    ASSERT_TRUE(b.Create(5, 3, 2));
    a.SetRandomSeed(42);
    b.SetRandomSeed(42);
    *a.InputHiddenDelta(0, 0) = 3.0;
    a.Randomize(-0.5, 0.5);
    b.Randomize(-0.5, 0.5);
    double low = 1, high = -1;
    for (int i = 0; i < 5; ++i)
        for (int h = 0; h < 3; ++h) {
            const double w = a.InputHiddenAxon(i, h)->m_weight;
            EXPECT_EQ(w, b.InputHiddenAxon(i, h)->m_weight);
            low = std::min(low, w);
            high = std::max(high, w);
        }
    EXPECT_GE(low, -0.5);
    // NextRandom never returns high, hence the strict bound.
    EXPECT_LT(high, 0.5);
    EXPECT_LT(low, -0.1) << "spread over the range";
    EXPECT_GT(high, 0.1);
    EXPECT_EQ(*a.InputHiddenDelta(0, 0), 0.0);
    EXPECT_EQ(a.InputNeuron(0)->m_bias, 0.0) << "inputs keep their bias";
    // Hidden biases are drawn as well.
    EXPECT_NE(a.HiddenNeuron(0)->m_bias, 0.0);

    a.Randomize(-0.5, 0.5);
    EXPECT_NE(a.InputHiddenAxon(0, 0)->m_weight, b.InputHiddenAxon(0, 0)->m_weight)
        << "the generator goes on";
}

TEST(CBackpropagateNeuralNet, GetOutputFillsAnMfcArray) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(1, 1, 3));
    MakeLinear(net);
    net.OutputNeuron(2)->m_bias = 0.25;
    C1dArray<double> output;
    ASSERT_TRUE(net.RunSync(Vector({0.0}), output));
    CArray<double, double> values;
    // Presized to 9 to show that GetOutput shrinks the CArray to the 3 outputs.
    values.SetSize(9);
    net.GetOutput(values);
    ASSERT_EQ(values.GetSize(), 3);
    EXPECT_EQ(values[0], 0.0);
    // With input 0, every linear neuron outputs just its bias: 0 for output 0 and 0.25 for output
    // 2.
    EXPECT_EQ(values[2], 0.25);
}
