// The fully connected input-hidden-output network trained by back-propagation.
#pragma once

#include "CAxon.h"
#include "CNeuralNet.h"
#include "SPair.h"

// Every input neuron feeds every hidden neuron, and every hidden neuron
// every output neuron. A new network has IDENTITY inputs, SIGMOID hidden and
// output neurons, and all weights and biases 0 (call Randomize before
// training, or nothing breaks the symmetry between hidden neurons).
//
// Axons are addressed by layer index: InputHiddenAxon(i, h) joins input
// neuron i to hidden neuron h, HiddenOutputAxon(h, o) hidden h to output o.
//
// Threads: as CNeuralNet. RunSync and Learn change the neurons' live values
// and use the network's scratch buffers, so they run on one thread at a time
// (the trainer's, while it trains).
class CBackpropagateNeuralNet : public CNeuralNet {
public:
    // Largest layer and largest number of axons Create and ReadStream accept.
    static constexpr unsigned kMaxLayerSize = 1u << 20;
    static constexpr unsigned long long kMaxAxons = 1ull << 24;

    CBackpropagateNeuralNet();
    ~CBackpropagateNeuralNet() override;

    bool Create(unsigned inputs, unsigned hidden, unsigned outputs) override;
    void Destroy() override;
    // Biases of hidden and output neurons and every weight; input neurons
    // keep their bias. Weight and bias deltas become 0.
    void Randomize(double low, double high) override;
    bool RunSync(const C1dArray<double>& input, C1dArray<double>& output) override;
    bool WriteStream(FILE* file) override;
    bool ReadStream(FILE* file) override;

    CAxon* InputHiddenAxon(int from, int to) const;
    CAxon* HiddenOutputAxon(int from, int to) const;
    // The last change of that axon's weight (momentum's memory); the
    // training thread's alone while it trains. NULL out of range.
    double* InputHiddenDelta(int from, int to) const;
    double* HiddenOutputDelta(int from, int to) const;

    // One online back-propagation step on `pair`: a forward pass, then every
    // bias and weight of a neuron that is not frozen moves by
    //   delta = rate * error term * incoming activation + momentum * last delta.
    // Returns the pair's error before the step: the mean over the outputs of
    // (target - output)^2. The pair's sizes must match the network.
    double Learn(const SPair& pair, double rate, double momentum);

    // True when `pair` has one input per input neuron and one target per output.
    bool Fits(const SPair& pair) const;

private:
    void Forward(const double* input);
    void FreeAxons();

    CAxon* m_pInputHidden;        // [hidden][input]
    CAxon* m_pHiddenOutput;       // [output][hidden]
    double* m_pInputHiddenDelta;  // as m_pInputHidden
    double* m_pHiddenOutputDelta; // as m_pHiddenOutput
    // Scratch of one pass, plain doubles so the inner loops stay tight.
    C1dArray<double> m_inputActivation;
    C1dArray<double> m_hiddenActivation;
    C1dArray<double> m_hiddenError;
};
