/*
 * Builds, runs, trains and saves the fully connected network, keeping weights in two row-major
 * tables (one row per receiving neuron) with a parallel table of last weight changes for each.
 * Create and ReadStream assemble the neuron table, axon tables and scratch arrays in local owners
 * and move them into the object only once all of them exist, so a throw or a refusal frees the
 * partial work. Forward fills the scratch activations that Learn then reuses. Learn computes every
 * neuron's error term before it changes any weight. WriteStream and ReadStream share one
 * line-per-record text layout, read and written through CNetTextWriter and CNetTextReader.
 */
#include "neuronkit/CBackpropagateNeuralNet.h"

#include <cstdio>
#include <memory>
#include <new>

#include "CNetText.h"

namespace {

const char kStreamName[] = "CBackpropagateNeuralNet";
const char kStreamEnd[] = "end";

// Each layer is checked against the limit before the products are formed, and && stops at the
// first failure, so the products never exceed 2^40 and cannot overflow. Example: three layers of
// 1<<20 each pass the per-layer test, but 2^40 + 2^40 axons exceed kMaxAxons (2^24), so the sizes
// are refused.
bool SizesFit(unsigned long long inputs, unsigned long long hidden, unsigned long long outputs) {
    const unsigned long long limit = CBackpropagateNeuralNet::kMaxLayerSize;
    return inputs <= limit && hidden <= limit && outputs <= limit &&
           inputs * hidden + hidden * outputs <= CBackpropagateNeuralNet::kMaxAxons;
}

// Four running sums, so consecutive multiply-adds do not wait on each other.
double Dot(const CAxon* axons, const double* activation, int n) {
    // Owned() is a plain load, allowed because only the training thread, which calls this, writes
    // weights. Example with n = 6: the unrolled loop covers indexes 0 to 3, one per sum, and the
    // tail adds 4 and 5 into s0.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += axons[i].m_weight.Owned() * activation[i];
        s1 += axons[i + 1].m_weight.Owned() * activation[i + 1];
        s2 += axons[i + 2].m_weight.Owned() * activation[i + 2];
        s3 += axons[i + 3].m_weight.Owned() * activation[i + 3];
    }
    for (; i < n; ++i)
        s0 += axons[i].m_weight.Owned() * activation[i];
    return (s0 + s1) + (s2 + s3);
}

void UpdateBias(CNeuron* neuron, double rate, double momentum) {
    // Example: rate 0.5, delta 0.2, momentum 0.9 and a last change of 0.1 give 0.1 + 0.09 = 0.19,
    // which becomes both the new remembered change and the amount added to the bias.
    const double change = rate * neuron->m_delta + momentum * neuron->m_biasDelta.Owned();
    neuron->m_biasDelta.Set(change);
    neuron->m_bias.Set(neuron->m_bias.Owned() + change);
}

// The changes first, in a loop the compiler may vectorise; then the weights,
// whose stores must stay single relaxed atomics.
void UpdateWeights(CAxon* axons, double* deltas, const double* activation, int n, double step,
                   double momentum) {
    // `step` is rate times the receiving neuron's error term, formed once by the caller; each slot
    // of `deltas` is overwritten with the new change, which the next call reads as momentum's
    // memory.
    for (int i = 0; i < n; ++i)
        deltas[i] = step * activation[i] + momentum * deltas[i];
    for (int i = 0; i < n; ++i)
        axons[i].m_weight.Set(axons[i].m_weight.Owned() + deltas[i]);
}

// The bytes from the stream's position to its end; -1 when the stream
// cannot tell (a pipe).
long long BytesLeft(FILE* file) {
    // The position is restored before returning, so the reader carries on from where it was; a
    // failed seek back reports -1 and the size check is skipped.
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

bool Refuse(const char* why) {
    std::fprintf(stderr, "CBackpropagateNeuralNet::ReadStream: %s; network left as it was\n", why);
    return false;
}

struct NeuronTable {
    // The trailing () value-initialises every slot to null, so a table only partly filled before a
    // refusal or throw deletes just the neurons already made.
    explicit NeuronTable(int count) : table(new CNeuron*[count]()), count(count) {}
    ~NeuronTable() {
        if (table) {
            for (int i = 0; i < count; ++i)
                delete table[i];
            delete[] table;
        }
    }
    // After this call the destructor frees nothing; ownership passes to whoever took the pointer.
    CNeuron** Release() {
        CNeuron** t = table;
        table = nullptr;
        return t;
    }
    CNeuron** table;
    int count;
};

} // namespace

CBackpropagateNeuralNet::CBackpropagateNeuralNet()
    : m_pInputHidden(NULL), m_pHiddenOutput(NULL), m_pInputHiddenDelta(NULL),
      m_pHiddenOutputDelta(NULL) {}

CBackpropagateNeuralNet::~CBackpropagateNeuralNet() {
    FreeAxons();
}

void CBackpropagateNeuralNet::FreeAxons() {
    delete[] m_pInputHidden;
    delete[] m_pHiddenOutput;
    delete[] m_pInputHiddenDelta;
    delete[] m_pHiddenOutputDelta;
    m_pInputHidden = NULL;
    m_pHiddenOutput = NULL;
    m_pInputHiddenDelta = NULL;
    m_pHiddenOutputDelta = NULL;
    // FreeAll releases the scratch buffers as well as emptying them, so a destroyed network holds
    // no memory.
    m_inputActivation.FreeAll();
    m_hiddenActivation.FreeAll();
    m_hiddenError.FreeAll();
}

void CBackpropagateNeuralNet::Destroy() {
    FreeAxons();
    CNeuralNet::Destroy();
}

bool CBackpropagateNeuralNet::Create(unsigned inputs, unsigned hidden, unsigned outputs) {
    // Destroying first means any failure below leaves an empty network, never the old one.
    Destroy();
    if (!SizesFit(inputs, hidden, outputs)) {
        std::fprintf(stderr, "CBackpropagateNeuralNet::Create: sizes %u %u %u are too large\n",
                     inputs, hidden, outputs);
        return false;
    }
    try {
        // SizesFit caps each layer at 2^20, so the sum is at most 3 * 2^20 and fits an int.
        const int total = static_cast<int>(inputs + hidden + outputs);
        NeuronTable neurons(total);
        for (int id = 0; id < total; ++id)
            neurons.table[id] =
                new CNeuron(id < static_cast<int>(inputs) ? CNeuron::IDENTITY : CNeuron::SIGMOID);
        std::unique_ptr<CAxon[]> inputHidden(new CAxon[std::size_t(inputs) * hidden]);
        std::unique_ptr<CAxon[]> hiddenOutput(new CAxon[std::size_t(hidden) * outputs]);
        // The trailing () zeroes the change tables, so momentum starts from nothing; the weights
        // start at CRelaxed's default of 0.
        std::unique_ptr<double[]> inputHiddenDelta(new double[std::size_t(inputs) * hidden]());
        std::unique_ptr<double[]> hiddenOutputDelta(new double[std::size_t(hidden) * outputs]());
        m_inputActivation.Resize(static_cast<int>(inputs));
        m_hiddenActivation.Resize(static_cast<int>(hidden));
        m_hiddenError.Resize(static_cast<int>(hidden));
        m_pInputHidden = inputHidden.release();
        m_pHiddenOutput = hiddenOutput.release();
        m_pInputHiddenDelta = inputHiddenDelta.release();
        m_pHiddenOutputDelta = hiddenOutputDelta.release();
        // Neuron ids follow layer order: inputs take ids 0 to inputs-1 and get IDENTITY, the rest
        // SIGMOID.
        AdoptNeurons(neurons.Release(), total, static_cast<int>(inputs), static_cast<int>(outputs));
    } catch (const std::bad_alloc&) {
        Destroy();
        std::fprintf(stderr, "CBackpropagateNeuralNet::Create: out of memory\n");
        return false;
    }
    return true;
}

void CBackpropagateNeuralNet::Randomize(double low, double high) {
    const int hidden = HiddenCount();
    for (long long i = 0, n = (long long)m_nInputs * hidden; i < n; ++i) {
        m_pInputHidden[i].m_weight.Set(NextRandom(low, high));
        m_pInputHiddenDelta[i] = 0.0;
    }
    for (long long i = 0, n = (long long)hidden * m_nOutputs; i < n; ++i) {
        m_pHiddenOutput[i].m_weight.Set(NextRandom(low, high));
        m_pHiddenOutputDelta[i] = 0.0;
    }
    // Starting at m_nInputs skips the input neurons, whose ids come first, so their biases are
    // kept.
    for (int id = m_nInputs; id < m_nNeurons; ++id) {
        m_pNeurons[id]->m_bias.Set(NextRandom(low, high));
        m_pNeurons[id]->m_biasDelta.Set(0.0);
    }
}

CAxon* CBackpropagateNeuralNet::InputHiddenAxon(int from, int to) const {
    if (from < 0 || from >= m_nInputs || to < 0 || to >= HiddenCount())
        return NULL;
    // Rows run by hidden neuron, so one hidden neuron's incoming weights are contiguous. Example
    // with 3 inputs: InputHiddenAxon(2, 1) is element 1 * 3 + 2 = 5.
    return &m_pInputHidden[std::size_t(to) * m_nInputs + from];
}

CAxon* CBackpropagateNeuralNet::HiddenOutputAxon(int from, int to) const {
    const int hidden = HiddenCount();
    if (from < 0 || from >= hidden || to < 0 || to >= m_nOutputs)
        return NULL;
    return &m_pHiddenOutput[std::size_t(to) * hidden + from];
}

double* CBackpropagateNeuralNet::InputHiddenDelta(int from, int to) const {
    const CAxon* axon = InputHiddenAxon(from, to);
    // The change table has the same layout as the axon table, so the axon's offset picks its
    // change.
    return axon ? m_pInputHiddenDelta + (axon - m_pInputHidden) : NULL;
}

double* CBackpropagateNeuralNet::HiddenOutputDelta(int from, int to) const {
    const CAxon* axon = HiddenOutputAxon(from, to);
    return axon ? m_pHiddenOutputDelta + (axon - m_pHiddenOutput) : NULL;
}

void CBackpropagateNeuralNet::Forward(const double* input) {
    const int hidden = HiddenCount();
    double* inputActivation = m_inputActivation.GetData();
    double* hiddenActivation = m_hiddenActivation.GetData();
    for (int i = 0; i < m_nInputs; ++i) {
        // Input neurons fire on their raw input value; their activations, copied into plain
        // scratch, are what the hidden rows are dotted with.
        CNeuron* neuron = m_pNeurons[m_inputIndex[i]];
        neuron->Fire(input[i]);
        inputActivation[i] = neuron->m_activation.Owned();
    }
    for (int h = 0; h < hidden; ++h) {
        CNeuron* neuron = m_pNeurons[m_hiddenIndex[h]];
        neuron->Fire(Dot(m_pInputHidden + std::size_t(h) * m_nInputs, inputActivation, m_nInputs));
        // Learn reads these copies later as the incoming activations of the hidden-to-output
        // weights, so they must stay untouched between Forward and the updates.
        hiddenActivation[h] = neuron->m_activation.Owned();
    }
    for (int o = 0; o < m_nOutputs; ++o) {
        CNeuron* neuron = m_pNeurons[m_outputIndex[o]];
        neuron->Fire(Dot(m_pHiddenOutput + std::size_t(o) * hidden, hiddenActivation, hidden));
    }
}

bool CBackpropagateNeuralNet::RunSync(const C1dArray<double>& input, C1dArray<double>& output) {
    if (input.GetSize() != m_nInputs) {
        std::fprintf(stderr, "CBackpropagateNeuralNet::RunSync: %d inputs given, %d expected\n",
                     input.GetSize(), m_nInputs);
        return false;
    }
    // Forward reads exactly m_nInputs values, which the size check above guarantees are there.
    Forward(input.GetData());
    GetOutput(output);
    return true;
}

bool CBackpropagateNeuralNet::Fits(const SPair& pair) const {
    return pair.m_input.GetSize() == m_nInputs && pair.m_target.GetSize() == m_nOutputs;
}

double CBackpropagateNeuralNet::Learn(const SPair& pair, double rate, double momentum) {
    const int hidden = HiddenCount();
    // Learn does not check sizes; callers use Fits first, as the trainer's Setup does.
    Forward(pair.m_input.GetData());

    const double* target = pair.m_target.GetData();
    double* hiddenError = m_hiddenError.GetData();
    // The hidden errors are sums over all outputs, so they are cleared on every call.
    for (int h = 0; h < hidden; ++h)
        hiddenError[h] = 0.0;
    double squares = 0.0;
    for (int o = 0; o < m_nOutputs; ++o) {
        CNeuron* neuron = m_pNeurons[m_outputIndex[o]];
        // Example: target 1 and activation 0.75 give an error of 0.25 and add 0.0625 to the
        // squares.
        const double error = target[o] - neuron->m_activation.Owned();
        squares += error * error;
        neuron->m_delta = error * neuron->m_activationGradient.Owned();
        // Spread the error back through the weights as they were before this step.
        const CAxon* row = m_pHiddenOutput + std::size_t(o) * hidden;
        for (int h = 0; h < hidden; ++h)
            hiddenError[h] += row[h].m_weight.Owned() * neuron->m_delta;
    }
    for (int h = 0; h < hidden; ++h) {
        CNeuron* neuron = m_pNeurons[m_hiddenIndex[h]];
        // A frozen neuron still gets its error term here, so the error still passes through it to
        // the layer below; only its own updates are skipped.
        neuron->m_delta = hiddenError[h] * neuron->m_activationGradient.Owned();
    }

    // Updates start only after every error term is known; moving them into the loops above would
    // spread later outputs' errors through weights already changed.
    for (int o = 0; o < m_nOutputs; ++o) {
        CNeuron* neuron = m_pNeurons[m_outputIndex[o]];
        if (neuron->m_frozen)
            continue;
        const std::size_t row = std::size_t(o) * hidden;
        UpdateWeights(m_pHiddenOutput + row, m_pHiddenOutputDelta + row,
                      m_hiddenActivation.GetData(), hidden, rate * neuron->m_delta, momentum);
        UpdateBias(neuron, rate, momentum);
    }
    for (int h = 0; h < hidden; ++h) {
        CNeuron* neuron = m_pNeurons[m_hiddenIndex[h]];
        if (neuron->m_frozen)
            continue;
        const std::size_t row = std::size_t(h) * m_nInputs;
        UpdateWeights(m_pInputHidden + row, m_pInputHiddenDelta + row, m_inputActivation.GetData(),
                      m_nInputs, rate * neuron->m_delta, momentum);
        UpdateBias(neuron, rate, momentum);
    }
    // Example: squares of 0.0625 and 0.0225 over two outputs give 0.0425. A network without
    // outputs returns 0 rather than dividing by zero.
    return m_nOutputs > 0 ? squares / m_nOutputs : 0.0;
}

// Text layout, one record a line:
//   CBackpropagateNeuralNet
//   <inputs> <hidden> <outputs>
//   per neuron by id: <id> <type> <frozen> <showAxons> <bias> <biasDelta>
//                     <alpha> <beta> <input> <activation> <activationGradient>
//   per input-hidden axon, by input then hidden: <weight> <delta>
//   per hidden-output axon, by hidden then output: <weight> <delta>
//   end
// The closing word lets a reader tell a whole stream from a cut one.
bool CBackpropagateNeuralNet::WriteStream(FILE* file) {
    if (!file)
        return false;
    const int hidden = HiddenCount();
    CNetTextWriter out(file);
    out.Word(kStreamName);
    out.EndLine();
    out.Int(m_nInputs);
    out.Int(hidden);
    out.Int(m_nOutputs);
    out.EndLine();
    for (int id = 0; id < m_nNeurons; ++id) {
        const CNeuron& n = *m_pNeurons[id];
        out.Int(id);
        out.Int(n.m_type);
        out.Int(n.m_frozen);
        out.Int(n.m_showAxons);
        out.Double(n.m_bias);
        out.Double(n.m_biasDelta);
        out.Double(n.m_alpha);
        out.Double(n.m_beta);
        out.Double(n.m_input);
        out.Double(n.m_activation);
        out.Double(n.m_activationGradient);
        out.EndLine();
    }
    for (int i = 0; i < m_nInputs; ++i)
        for (int h = 0; h < hidden; ++h) {
            // The loops stay inside the layer sizes, so the accessors never return NULL here; the
            // order is input first, which is not the tables' memory order.
            out.Double(InputHiddenAxon(i, h)->m_weight);
            out.Double(*InputHiddenDelta(i, h));
            out.EndLine();
        }
    for (int h = 0; h < hidden; ++h)
        for (int o = 0; o < m_nOutputs; ++o) {
            out.Double(HiddenOutputAxon(h, o)->m_weight);
            out.Double(*HiddenOutputDelta(h, o));
            out.EndLine();
        }
    out.Word(kStreamEnd);
    out.EndLine();
    // The flush is part of the result, so buffered text that cannot be written also yields false.
    return out.Ok() && std::fflush(file) == 0;
}

bool CBackpropagateNeuralNet::ReadStream(FILE* file) {
    if (!file)
        return false;
    CNetTextReader in(file);
    long long inputs = 0, hidden = 0, outputs = 0;
    if (!in.Word(kStreamName) || !in.EndLine() || !in.Int(inputs) || !in.Int(hidden) ||
        !in.Int(outputs) || !in.EndLine())
        return Refuse("no network header");
    // Sizes are read as signed numbers, so negative ones are refused explicitly before the
    // unsigned range check.
    if (inputs < 0 || hidden < 0 || outputs < 0 || !SizesFit(inputs, hidden, outputs))
        return Refuse("layer sizes out of range");
    // A neuron's line takes at least 22 bytes (eleven one-digit numbers,
    // their blanks, the line break), an axon's 4: sizes whose records the
    // rest of the file cannot hold are refused before the axon tables of
    // that size are made.
    const long long left = BytesLeft(file);
    // Example: 2 inputs, 3 hidden and 1 output need at least 6 * 22 + (6 + 3) * 4 = 168 bytes; a
    // shorter rest of file is refused at once. Streams that cannot report their size skip this
    // check.
    if (left >= 0 && (inputs + hidden + outputs) * 22 + (inputs * hidden + hidden * outputs) * 4 > left)
        return Refuse("layer sizes need more records than the file holds");
    try {
        const int total = static_cast<int>(inputs + hidden + outputs);
        NeuronTable neurons(total);
        for (int id = 0; id < total; ++id) {
            long long readId, type, frozen, showAxons;
            double bias, biasDelta, alpha, beta, input, activation, gradient;
            // Every Refuse inside the try returns through the local owners' destructors, which
            // free what was built so far; the object itself has not been touched yet.
            if (!in.Int(readId) || !in.Int(type) || !in.Int(frozen) || !in.Int(showAxons) ||
                !in.Double(bias) || !in.Double(biasDelta) || !in.Double(alpha) ||
                !in.Double(beta) || !in.Double(input) || !in.Double(activation) ||
                !in.Double(gradient) || !in.EndLine())
                return Refuse("bad neuron record");
            if (readId != id || type < 0 || type >= CNeuron::TYPE_COUNT ||
                (frozen != 0 && frozen != 1) || (showAxons != 0 && showAxons != 1))
                return Refuse("bad neuron record");
            CNeuron* n = new CNeuron(static_cast<int>(type), bias, frozen != 0);
            neurons.table[id] = n;
            n->m_showAxons = static_cast<BOOL>(showAxons);
            n->m_biasDelta = biasDelta;
            n->m_alpha = alpha;
            n->m_beta = beta;
            n->m_input = input;
            n->m_activation = activation;
            n->m_activationGradient = gradient;
        }
        std::unique_ptr<CAxon[]> inputHidden(new CAxon[std::size_t(inputs * hidden)]);
        std::unique_ptr<CAxon[]> hiddenOutput(new CAxon[std::size_t(hidden * outputs)]);
        // The change tables are not zeroed, but the loops below fill every slot, since each
        // (input, hidden) and (hidden, output) pair is read once.
        std::unique_ptr<double[]> inputHiddenDelta(new double[std::size_t(inputs * hidden)]);
        std::unique_ptr<double[]> hiddenOutputDelta(new double[std::size_t(hidden * outputs)]);
        for (long long i = 0; i < inputs; ++i)
            for (long long h = 0; h < hidden; ++h) {
                // Records arrive by input then hidden, while the table is laid out by hidden then
                // input, hence the transposed index.
                const std::size_t at = std::size_t(h * inputs + i);
                double weight;
                if (!in.Double(weight) || !in.Double(inputHiddenDelta[at]) || !in.EndLine())
                    return Refuse("bad axon record");
                inputHidden[at].m_weight = weight;
            }
        for (long long h = 0; h < hidden; ++h)
            for (long long o = 0; o < outputs; ++o) {
                const std::size_t at = std::size_t(o * hidden + h);
                double weight;
                if (!in.Double(weight) || !in.Double(hiddenOutputDelta[at]) || !in.EndLine())
                    return Refuse("bad axon record");
                hiddenOutput[at].m_weight = weight;
            }
        if (!in.Word(kStreamEnd) || !in.EndLine())
            return Refuse("no end of network");

        // The scratch arrays are made before Destroy, so running out of memory here still leaves
        // the old network in place.
        C1dArray<double> inputActivation(static_cast<int>(inputs));
        C1dArray<double> hiddenActivation(static_cast<int>(hidden));
        C1dArray<double> hiddenError(static_cast<int>(hidden));
        // Only after Destroy does the old network go; from here the new tables are handed over by
        // pointer release and swap.
        Destroy();
        m_pInputHidden = inputHidden.release();
        m_pHiddenOutput = hiddenOutput.release();
        m_pInputHiddenDelta = inputHiddenDelta.release();
        m_pHiddenOutputDelta = hiddenOutputDelta.release();
        m_inputActivation.Swap(inputActivation);
        m_hiddenActivation.Swap(hiddenActivation);
        m_hiddenError.Swap(hiddenError);
        AdoptNeurons(neurons.Release(), total, static_cast<int>(inputs), static_cast<int>(outputs));
    } catch (const std::bad_alloc&) {
        return Refuse("out of memory");
    }
    return true;
}
