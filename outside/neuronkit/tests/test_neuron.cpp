/*
 * Fires one neuron for each table row, with alpha, beta and bias fixed, and compares its
 * activation and slope to hand-computed values. It then checks the fields a newly constructed
 * neuron starts with.
 */
#include <gtest/gtest.h>

#include "neuronkit.h"

namespace {

// One row: the activation and gradient that Fire must leave for a given type and raw input.
struct TransferCase {
    const char* name;
    int type;
    double input;
    double activation;
    double gradient;
};

// alpha 2, beta 1.5, bias 0.25: u = 2 * (input + 0.25).
const TransferCase kTransferCases[] = {
    {"identity+", CNeuron::IDENTITY, 0.5, 2.25, 3.0},
    {"identity-", CNeuron::IDENTITY, -1.0, -2.25, 3.0},
    {"tanh+", CNeuron::TANH, 0.5, 1.3577223804672995, 0.5421199167709457},
    {"tanh-", CNeuron::TANH, -1.0, -1.3577223804672995, 0.5421199167709457},
    {"sigmoid+", CNeuron::SIGMOID, 0.5, 1.2263617142904655, 0.44743935621099856},
    {"sigmoid-", CNeuron::SIGMOID, -1.0, 0.2736382857095345, 0.44743935621099856},
    // STEP and SIGN train with the slopes of SIGMOID and TANH.
    {"step+", CNeuron::STEP, 0.5, 1.5, 0.44743935621099856},
    {"step-", CNeuron::STEP, -1.0, 0.0, 0.44743935621099856},
    {"step at 0", CNeuron::STEP, -0.25, 1.5, 0.75},
    {"sign+", CNeuron::SIGN, 0.5, 1.5, 0.5421199167709457},
    {"sign-", CNeuron::SIGN, -1.0, -1.5, 0.5421199167709457},
    {"sign at 0", CNeuron::SIGN, -0.25, 1.5, 3.0},
    {"unknown type", 9, 0.5, 2.25, 3.0},
};

} // namespace

TEST(CNeuron, TransferFunctionsAndTheirGradients) {
    for (const TransferCase& c : kTransferCases) {
        CNeuron n(c.type, 0.25);
        n.m_alpha = 2.0;
        n.m_beta = 1.5;
        // Row identity+ works out as u = 2 * (0.5 + 0.25) = 1.5, and the activation is beta * u =
        // 2.25. Its gradient, alpha * beta = 3, does not depend on u.
        n.Fire(c.input);
        EXPECT_DOUBLE_EQ(n.m_activation, c.activation) << c.name;
        EXPECT_DOUBLE_EQ(n.m_activationGradient, c.gradient) << c.name;
        // Fire keeps the raw input, not the biased and scaled u.
        EXPECT_EQ(n.m_input, c.input) << c.name;
    }
}

TEST(CNeuron, ConstructedState) {
    CNeuron n(CNeuron::TANH, 0.5, true);
    EXPECT_EQ(n.m_type, CNeuron::TANH);
    EXPECT_EQ(n.m_bias, 0.5);
    // The bool constructor argument comes back as the TRUE/FALSE value m_frozen holds.
    EXPECT_EQ(n.m_frozen, TRUE);
    EXPECT_EQ(n.m_alpha, 1.0);
    EXPECT_EQ(n.m_beta, 1.0);
    EXPECT_EQ(n.m_activation, 0.0);
    EXPECT_EQ(n.m_biasDelta, 0.0);
    EXPECT_EQ(n.m_showAxons, FALSE);
}
