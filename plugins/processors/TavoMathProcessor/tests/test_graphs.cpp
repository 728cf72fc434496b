// Every math node kind in a tiny graph of the CAD model: frame generators
// into its inputs, a trash after it; run and stop twice, save the graph and
// load it back into a fresh pipeline with the plug-in loaded.
#include "QnCadPipeline.h"
#include "QnCadProcessorDll.h"
#include "QnCadProcessorRoster.h"
#include "support/core_test_support.h"
#include "support/node_test_support.h"
#include "support/plugin_graph.h"

#include <gtest/gtest.h>

namespace {

class MathGraph : public testing::TestWithParam<const char*> {};

TEST_P(MathGraph, RunsStopsSavesAndLoadsBack)
{
    CheckKeyRunsStopsSavesAndLoadsBack(QN_MATH_PLUGIN, "MathProcessor", GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryKey, MathGraph,
                         testing::Values("Negation", "Xor", "And", "Or", "Not", "Add", "Subtract",
                                         "AbsoluteSubtract", "Multiply", "Divide", "Modulus", "Greater", "Less",
                                         "Equal", "LeftShift", "RightShift", "Scale"));

} // namespace
