// Base of the networks: the neuron table, the three layers' indexes and the
// calls every kind of network answers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "C1dArray.h"
#include "CNeuron.h"
#include "qnmfc/array.h"

// Neurons are numbered by id from 0; the table m_pNeurons is indexed by id
// and owns its neurons. A layered network keeps, per layer, the ids of its
// neurons in layer order (SetupLayerIndex rebuilds them).
//
// Threads: building, reading, writing and replacing (Create, Destroy,
// ReadStream, ReplaceNeuron, Randomize) belong to one thread while nothing
// trains. During training the trainer's thread runs the network and any
// thread may read the live values of neurons and axons (they are CRelaxed).
class CNeuralNet {
public:
    CNeuralNet();
    virtual ~CNeuralNet();

    CNeuralNet(const CNeuralNet&) = delete;
    CNeuralNet& operator=(const CNeuralNet&) = delete;

    // Builds a new network in place of the old one; false (and an empty
    // network) when the sizes are out of range or memory runs out.
    virtual bool Create(unsigned inputs, unsigned hidden, unsigned outputs) = 0;
    virtual void Destroy();
    // Every trainable value drawn uniformly from [low, high]; momentum cleared.
    virtual void Randomize(double low, double high) = 0;
    // One forward pass on the calling thread; `output` is resized to one value
    // per output neuron. False when `input` does not hold one value per input.
    virtual bool RunSync(const C1dArray<double>& input, C1dArray<double>& output) = 0;
    // The network as text ("C" locale, every double exactly); false on a
    // write error, or when the text read is not a whole network of this kind,
    // in which case the network is left as it was.
    virtual bool WriteStream(FILE* file) = 0;
    virtual bool ReadStream(FILE* file) = 0;

    // The output layer's current activations, one element per output neuron.
    void GetOutput(CArray<double, double>& output) const;
    void GetOutput(C1dArray<double>& output) const;
    double OutputValue(int index) const;

    // NULL (or -1 for an id) outside the layer.
    CNeuron* Neuron(int id) const;
    CNeuron* InputNeuron(int index) const;
    CNeuron* HiddenNeuron(int index) const;
    CNeuron* OutputNeuron(int index) const;
    int InputNeuronId(int index) const;
    int HiddenNeuronId(int index) const;
    int OutputNeuronId(int index) const;
    int HiddenCount() const { return m_nNeurons - m_nInputs - m_nOutputs; }

    // A new neuron of `type` (CNeuron::IDENTITY..SIGN) replaces neuron `id`,
    // whose connections it keeps; the old object is deleted. NULL, and no
    // change, for an unknown id or type.
    CNeuron* ReplaceNeuron(int id, int type, double bias, bool frozen);

    // Ids run input layer first, then hidden, then output.
    void SetupLayerIndex();

    // Randomize draws from the network's own generator, which starts from a
    // fixed seed, so a run is repeatable; reseed to vary it.
    void SetRandomSeed(std::uint64_t seed) { m_randomState = seed; }

    // Read as data.
    int m_nNeurons;       // total count
    CNeuron** m_pNeurons; // table indexed by id
    int m_nInputs;
    int m_nOutputs;

protected:
    double NextRandom(double low, double high);
    // Takes over a neuron table of `count` entries made by the caller.
    void AdoptNeurons(CNeuron** table, int count, int inputs, int outputs);

    C1dArray<int> m_inputIndex;
    C1dArray<int> m_hiddenIndex;
    C1dArray<int> m_outputIndex;
    std::uint64_t m_randomState;
};
