// Exercises CBackpropagateNeuralNet::ReadStream on arbitrary text, reading
// networks one after another from the same stream as a document does. Every
// network it accepts must write out, read back and write out again to the
// very same text, and must run a forward pass and one training step.
// Seeds: small networks of every transfer type, CR LF line ends, two
// networks in one stream, extreme doubles (fuzz/neuronkit/seeds).
#include "neuronkit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Written(CBackpropagateNeuralNet& net)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    if (!out)
        std::abort();
    if (!net.WriteStream(out))
        std::abort();
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

void CheckRoundTrip(CBackpropagateNeuralNet& net)
{
    const std::string first = Written(net);
    FILE* in = fmemopen(const_cast<char*>(first.data()), first.size(), "r");
    if (!in)
        std::abort();
    CBackpropagateNeuralNet again;
    if (!again.ReadStream(in) || std::fgetc(in) != EOF)
        std::abort(); // what it wrote it must read, and all of it
    std::fclose(in);
    if (Written(again) != first)
        std::abort();
}

// A forward pass and one learning step on a network of modest size.
void Run(CBackpropagateNeuralNet& net)
{
    if (static_cast<long long>(net.m_nNeurons) * net.m_nNeurons > (1 << 16))
        return;
    SPair pair;
    pair.m_input.Resize(net.m_nInputs);
    pair.m_target.Resize(net.m_nOutputs);
    for (int i = 0; i < net.m_nInputs; ++i)
        pair.m_input[i] = (i & 1) ? 1.0 : -0.5;
    for (int i = 0; i < net.m_nOutputs; ++i)
        pair.m_target[i] = (i & 1) ? 0.0 : 1.0;
    C1dArray<double> output;
    if (!net.RunSync(pair.m_input, output) || output.GetSize() != net.m_nOutputs)
        std::abort();
    net.Learn(pair, 0.05, 0.5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    FILE* in = fmemopen(text.data(), text.size(), "r");
    if (!in)
        return 0;
    CBackpropagateNeuralNet net;
    for (int i = 0; i < 3 && net.ReadStream(in); ++i) {
        CheckRoundTrip(net);
        Run(net);
    }
    std::fclose(in);
    return 0;
}
