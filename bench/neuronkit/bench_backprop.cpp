// Connection updates per second of online back-propagation on a 256-64-10
// network: neuronkit beside FANN, same shape, same transfer function,
// same data, same learning rate and momentum, in the same run.
//
// A connection is a weight or a bias: (256 + 1) * 64 + (64 + 1) * 10 = 17098
// per sample, for both libraries. A sample is one forward pass, one
// backward pass and one update of every connection.
#include <benchmark/benchmark.h>

#include <doublefann.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "neuronkit.h"
#include "../ratio_reporter.h"

namespace {

constexpr int kInputs = 256;
constexpr int kHidden = 64;
constexpr int kOutputs = 10;
constexpr int kSamples = 200;
constexpr double kConnections = (kInputs + 1.0) * kHidden + (kHidden + 1.0) * kOutputs;
constexpr double kRate = 0.05;
constexpr double kMomentum = 0.5;

// Image-like inputs in the trainer program's grey range, one class a sample.
struct Data {
    std::vector<std::vector<double>> input, target;
    Data() {
        // A fixed seed makes every run, and both benchmarks, see the same 200 samples.
        std::uint32_t state = 2024;
        for (int s = 0; s < kSamples; ++s) {
            std::vector<double> in(kInputs), out(kOutputs, 0.1);
            for (double& x : in) {
                // This is a 32-bit linear congruential step. Unsigned arithmetic wraps modulo
                // 2^32, so the overflow is well defined.
                state = state * 1664525u + 1013904223u;
                // The top 24 bits of state, times 2^-24, lie in [0, 1), so x lies in [0.1, 0.9).
                // For example, state >> 8 = 8388608 gives 0.5, then 0.1 + 0.4 = 0.5.
                x = 0.1 + 0.8 * ((state >> 8) * (1.0 / 16777216.0));
            }
            // Exactly one target is 0.9: sample 23 sets out[3], and every other output stays 0.1.
            out[s % kOutputs] = 0.9;
            input.push_back(in);
            target.push_back(out);
        }
    }
};

// The function-local static is built once, on the first call, and both benchmarks then read that
// same instance.
const Data& TheData() {
    static const Data data;
    return data;
}

void BM_NeuronkitOnline(benchmark::State& state) {
    const Data& data = TheData();
    // The pairs are converted to neuronkit's types before the timed loop, so only Learn is
    // measured.
    C1dArray<SPair> pairs;
    for (int s = 0; s < kSamples; ++s) {
        SPair p;
        for (double x : data.input[s])
            p.m_input.Add(x);
        for (double t : data.target[s])
            p.m_target.Add(t);
        pairs.Add(p);
    }
    CBackpropagateNeuralNet net;
    net.Create(kInputs, kHidden, kOutputs);
    net.Randomize(-0.5, 0.5);
    // s walks through the samples in order and wraps from 199 back to 0, giving one sample per
    // iteration.
    int s = 0;
    double error = 0;
    for (auto _ : state) {
        // Summing the returned error and passing it to DoNotOptimize keeps each Learn result in
        // use.
        error += net.Learn(pairs[s], kRate, kMomentum);
        s = (s + 1) % kSamples;
    }
    benchmark::DoNotOptimize(error);
    // kIsRate divides the total by elapsed time, so the counter reads 17098 updates per iteration
    // per second.
    state.counters["CUPS"] =
        benchmark::Counter(kConnections * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FannOnline(benchmark::State& state) {
    const Data& data = TheData();
    struct fann* ann = fann_create_standard(3, kInputs, kHidden, kOutputs);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_set_activation_steepness_hidden(ann, 0.5);
    fann_set_activation_steepness_output(ann, 0.5);
    fann_set_train_error_function(ann, FANN_ERRORFUNC_LINEAR);
    fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
    fann_set_learning_rate(ann, static_cast<float>(kRate));
    fann_set_learning_momentum(ann, static_cast<float>(kMomentum));
    fann_randomize_weights(ann, -0.5, 0.5);
    // Copying into fann_type arrays happens outside the loop, so only fann_train is timed.
    std::vector<std::vector<fann_type>> input(kSamples), target(kSamples);
    for (int s = 0; s < kSamples; ++s) {
        input[s].assign(data.input[s].begin(), data.input[s].end());
        target[s].assign(data.target[s].begin(), data.target[s].end());
    }
    int s = 0;
    for (auto _ : state) {
        fann_train(ann, input[s].data(), target[s].data());
        s = (s + 1) % kSamples;
    }
    benchmark::DoNotOptimize(fann_get_MSE(ann));
    state.counters["CUPS"] =
        benchmark::Counter(kConnections * state.iterations(), benchmark::Counter::kIsRate);
    // The network is freed only after the MSE has been read.
    fann_destroy(ann);
}

// Each benchmark runs for at least one second.
BENCHMARK(BM_NeuronkitOnline)->MinTime(1.0);
BENCHMARK(BM_FannOnline)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = QnBenchArgs(argc, argv);
    // The count leaves out the last element of args.
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    QnRatioReporter reporter;
    // The reporter prints the CUPS of the first run divided by that of the second, labelled with
    // the given target.
    reporter.AddRatio("neuronkit / FANN connection updates per second", "BM_NeuronkitOnline", "BM_FannOnline", "CUPS",
                      "target >= 1");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
