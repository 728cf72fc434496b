/*
 * Holds a network as one owned table of neuron pointers laid out inputs first, then hidden, then
 * outputs, with three index arrays that map a position within a layer to its id in that table.
 * AdoptNeurons takes over a table and its counts and builds the indices, and Destroy deletes every
 * neuron and the table and empties the indices. The lookups return NULL or -1 for any position
 * outside the layer or table. NextRandom draws uniform values from the splitmix64 state the net
 * carries.
 */
#include "neuronkit/CNeuralNet.h"

namespace {

constexpr std::uint64_t kDefaultSeed = 0x6e6575726f6e6b69ull;

CNeuron* Indexed(CNeuron* const* table, const C1dArray<int>& layer, int index) {
    if (index < 0 || index >= layer.GetSize())
        return NULL;
    return table[layer[index]];
}

int IndexedId(const C1dArray<int>& layer, int index) {
    if (index < 0 || index >= layer.GetSize())
        return -1;
    return layer[index];
}

} // namespace

CNeuralNet::CNeuralNet()
    : m_nNeurons(0), m_pNeurons(NULL), m_nInputs(0), m_nOutputs(0), m_randomState(kDefaultSeed) {}

CNeuralNet::~CNeuralNet() {
    CNeuralNet::Destroy();
}

void CNeuralNet::Destroy() {
    for (int i = 0; i < m_nNeurons; ++i)
        delete m_pNeurons[i];
    delete[] m_pNeurons;
    m_pNeurons = NULL;
    m_nNeurons = 0;
    m_nInputs = 0;
    m_nOutputs = 0;
    m_inputIndex.FreeAll();
    m_hiddenIndex.FreeAll();
    m_outputIndex.FreeAll();
}

// Takes ownership: the table must come from new[] and each neuron from new, because Destroy
// releases them that way.
void CNeuralNet::AdoptNeurons(CNeuron** table, int count, int inputs, int outputs) {
    m_pNeurons = table;
    m_nNeurons = count;
    m_nInputs = inputs;
    m_nOutputs = outputs;
    SetupLayerIndex();
}

// With 3 inputs, 2 hidden and 4 outputs (9 neurons), the hidden ids are 3 and 4 and the output ids
// are 5 to 8.
void CNeuralNet::SetupLayerIndex() {
    const int hidden = HiddenCount();
    m_inputIndex.Resize(m_nInputs);
    m_hiddenIndex.Resize(hidden);
    m_outputIndex.Resize(m_nOutputs);
    for (int i = 0; i < m_nInputs; ++i)
        m_inputIndex[i] = i;
    for (int i = 0; i < hidden; ++i)
        m_hiddenIndex[i] = m_nInputs + i;
    for (int i = 0; i < m_nOutputs; ++i)
        m_outputIndex[i] = m_nInputs + hidden + i;
}

void CNeuralNet::GetOutput(CArray<double, double>& output) const {
    output.SetSize(m_nOutputs);
    for (int i = 0; i < m_nOutputs; ++i)
        output[i] = OutputValue(i);
}

void CNeuralNet::GetOutput(C1dArray<double>& output) const {
    output.Resize(m_nOutputs);
    for (int i = 0; i < m_nOutputs; ++i)
        output[i] = OutputValue(i);
}

double CNeuralNet::OutputValue(int index) const {
    const CNeuron* neuron = OutputNeuron(index);
    // An index outside the output layer reads as 0.0.
    return neuron ? neuron->m_activation.Get() : 0.0;
}

CNeuron* CNeuralNet::Neuron(int id) const {
    if (id < 0 || id >= m_nNeurons)
        return NULL;
    return m_pNeurons[id];
}

CNeuron* CNeuralNet::InputNeuron(int index) const {
    return Indexed(m_pNeurons, m_inputIndex, index);
}
CNeuron* CNeuralNet::HiddenNeuron(int index) const {
    return Indexed(m_pNeurons, m_hiddenIndex, index);
}
CNeuron* CNeuralNet::OutputNeuron(int index) const {
    return Indexed(m_pNeurons, m_outputIndex, index);
}
int CNeuralNet::InputNeuronId(int index) const {
    return IndexedId(m_inputIndex, index);
}
int CNeuralNet::HiddenNeuronId(int index) const {
    return IndexedId(m_hiddenIndex, index);
}
int CNeuralNet::OutputNeuronId(int index) const {
    return IndexedId(m_outputIndex, index);
}

// The id and type are checked before anything is allocated, and the new neuron is built before the
// old one is deleted, so a failed call leaves the table unchanged.
CNeuron* CNeuralNet::ReplaceNeuron(int id, int type, double bias, bool frozen) {
    if (id < 0 || id >= m_nNeurons || !CNeuron::IsValidType(type))
        return NULL;
    CNeuron* fresh = new CNeuron(type, bias, frozen);
    delete m_pNeurons[id];
    m_pNeurons[id] = fresh;
    return fresh;
}

double CNeuralNet::NextRandom(double low, double high) {
    // splitmix64: cheap, full 64-bit period, and good enough for weights.
    std::uint64_t z = (m_randomState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 53 bits fill a double's mantissa exactly, so the result lies in [low, high) when low
    // < high.
    const double unit = static_cast<double>(z >> 11) * 0x1.0p-53; // [0, 1)
    return low + (high - low) * unit;
}
