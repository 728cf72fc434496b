/*
 * Pins down the text format of CBackpropagateNeuralNet::WriteStream and ReadStream. A hand-built
 * three-neuron network must write exactly the golden text, and reading that text must rebuild it
 * bit for bit. Every helper goes through a temporary file: Written captures what WriteStream
 * emits, and Read feeds a string to ReadStream. ExpectIdentical compares every neuron field and
 * axon weight and delta by their bytes. Further cases check a trained network, a file shared with
 * other lines, damaged and cut texts, oversized headers, CRLF line breaks and write failures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "neuronkit.h"

namespace {

// Hand-written: ids in order; doubles in their shortest exact form (1/3 to
// 16 digits, a negative zero, the smallest subnormal, 1e22 in exponent form).
const char kGolden[] = "CBackpropagateNeuralNet\n"
                       "1 1 1\n"
                       "0 0 0 0 0 0 1 1 0 0 0\n"
                       "1 1 1 1 0.125 -0.1 2 0.5 1e-300 0.3333333333333333 1e+22\n"
                       "2 2 0 0 -0.5 0 1 1 0 0.9 0\n"
                       "0.1 -0\n"
                       "-123456.789 5e-324\n"
                       "end\n";

// Create(1, 1, 1) gives ids 0 (input), 1 (hidden) and 2 (output). Comparing with kGolden shows
// each neuron record's field order: id, type, frozen, showAxons, bias, biasDelta, alpha, beta,
// input, activation, gradient.
void BuildGoldenNet(CBackpropagateNeuralNet& net) {
    ASSERT_TRUE(net.Create(1, 1, 1));
    // TANH is written as type 1, and the TRUE frozen flag is written as 1.
    CNeuron* hidden = net.ReplaceNeuron(1, CNeuron::TANH, 0.125, true);
    hidden->m_showAxons = TRUE;
    hidden->m_biasDelta = -0.1;
    hidden->m_alpha = 2;
    hidden->m_beta = 0.5;
    hidden->m_input = 1e-300;
    hidden->m_activation = 1.0 / 3;
    hidden->m_activationGradient = 1e22;
    CNeuron* output = net.OutputNeuron(0);
    output->m_bias = -0.5;
    output->m_activation = 0.9;
    net.InputHiddenAxon(0, 0)->m_weight = 0.1;
    *net.InputHiddenDelta(0, 0) = -0.0;
    net.HiddenOutputAxon(0, 0)->m_weight = -123456.789;
    *net.HiddenOutputDelta(0, 0) = 5e-324;
}

// EXPECT rather than ASSERT, so the text is still returned and compared even when WriteStream
// reports failure.
std::string Written(CBackpropagateNeuralNet& net) {
    FILE* f = std::tmpfile();
    EXPECT_TRUE(net.WriteStream(f));
    // Rewinding is required before reading back what was just written to the same stream.
    std::rewind(f);
    std::string text;
    for (int c; (c = std::getc(f)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// The returned stream is positioned at the start, and the caller must close it.
FILE* FileWith(const std::string& text) {
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

bool Read(CBackpropagateNeuralNet& net, const std::string& text) {
    FILE* f = FileWith(text);
    const bool ok = net.ReadStream(f);
    std::fclose(f);
    return ok;
}

// Compares bytes rather than values, so 0 and -0 count as different where == would call them
// equal.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectIdentical(CBackpropagateNeuralNet& a, CBackpropagateNeuralNet& b) {
    // Sizes are asserted first because the loops below index both networks by the first network's
    // counts.
    ASSERT_EQ(a.m_nNeurons, b.m_nNeurons);
    ASSERT_EQ(a.m_nInputs, b.m_nInputs);
    ASSERT_EQ(a.m_nOutputs, b.m_nOutputs);
    for (int id = 0; id < a.m_nNeurons; ++id) {
        const CNeuron& x = *a.m_pNeurons[id];
        const CNeuron& y = *b.m_pNeurons[id];
        EXPECT_EQ(x.m_type, y.m_type) << id;
        EXPECT_EQ(x.m_frozen, y.m_frozen) << id;
        EXPECT_EQ(x.m_showAxons, y.m_showAxons) << id;
        // m_bias, m_biasDelta, m_input, m_activation and m_activationGradient are read through
        // Get(), while m_alpha and m_beta are plain doubles.
        for (auto [u, v] : {std::pair{x.m_bias.Get(), y.m_bias.Get()},
                            {x.m_biasDelta.Get(), y.m_biasDelta.Get()},
                            {x.m_alpha, y.m_alpha},
                            {x.m_beta, y.m_beta},
                            {x.m_input.Get(), y.m_input.Get()},
                            {x.m_activation.Get(), y.m_activation.Get()},
                            {x.m_activationGradient.Get(), y.m_activationGradient.Get()}})
            EXPECT_TRUE(SameBits(u, v)) << "neuron " << id << ": " << u << " vs " << v;
    }
    for (int i = 0; i < a.m_nInputs; ++i)
        for (int h = 0; h < a.HiddenCount(); ++h) {
            EXPECT_TRUE(
                SameBits(a.InputHiddenAxon(i, h)->m_weight, b.InputHiddenAxon(i, h)->m_weight));
            EXPECT_TRUE(SameBits(*a.InputHiddenDelta(i, h), *b.InputHiddenDelta(i, h)));
        }
    for (int h = 0; h < a.HiddenCount(); ++h)
        for (int o = 0; o < a.m_nOutputs; ++o) {
            EXPECT_TRUE(
                SameBits(a.HiddenOutputAxon(h, o)->m_weight, b.HiddenOutputAxon(h, o)->m_weight));
            EXPECT_TRUE(SameBits(*a.HiddenOutputDelta(h, o), *b.HiddenOutputDelta(h, o)));
        }
}

} // namespace

// Writing must produce exactly these bytes, so any change to number formatting or field order
// shows here.
TEST(NetworkStream, WritesTheHandCheckedText) {
    CBackpropagateNeuralNet net;
    BuildGoldenNet(net);
    EXPECT_EQ(Written(net), kGolden);
}

TEST(NetworkStream, ReadsTheHandCheckedTextBitForBit) {
    CBackpropagateNeuralNet expected, net;
    BuildGoldenNet(expected);
    ASSERT_TRUE(Read(net, kGolden));
    ExpectIdentical(net, expected);
    EXPECT_TRUE(std::signbit(*net.InputHiddenDelta(0, 0)));
    // The hidden layer's index is not in the text. Reading must derive it again, and here it finds
    // hidden neuron 0 at id 1.
    EXPECT_EQ(net.HiddenNeuronId(0), 1) << "layer index rebuilt";
    // Writing what was read gives the same bytes back.
    EXPECT_EQ(Written(net), kGolden);
}

TEST(NetworkStream, TrainedNetworkRoundTripsExactly) {
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(20, 7, 3));
    net.SetRandomSeed(3);
    net.Randomize(-0.5, 0.5);
    // The neuron type, bias, frozen flag, showAxons and alpha are changed so that non-default
    // values travel through the text too.
    net.ReplaceNeuron(net.HiddenNeuronId(2), CNeuron::SIGN, 0.01, true)->m_showAxons = TRUE;
    net.ReplaceNeuron(net.OutputNeuronId(1), CNeuron::TANH, -0.3, false)->m_alpha = 0.7;
    SPair pair;
    pair.m_input.Resize(20);
    pair.m_target.Resize(3);
    for (int step = 0; step < 5; ++step) {
        for (int i = 0; i < 20; ++i)
            pair.m_input[i] = std::sin(step * 20 + i);
        for (int o = 0; o < 3; ++o)
            pair.m_target[o] = o == step % 3 ? 0.9 : 0.1;
        net.Learn(pair, 0.3, 0.6);
    }
    const std::string text = Written(net);
    CBackpropagateNeuralNet copy;
    ASSERT_TRUE(Read(copy, text));
    ExpectIdentical(copy, net);
    // Writing the copy again must reproduce the first text byte for byte.
    EXPECT_EQ(Written(copy), text);
}

// The trainer program frames the network with its own lines before and
// after; the reader takes exactly its part.
TEST(NetworkStream, ReadsItsOwnPartOfASharedFile) {
    CBackpropagateNeuralNet net;
    BuildGoldenNet(net);
    FILE* f = std::tmpfile();
    std::fprintf(f, "CKivoRecognizer\n%d %d\n", 10, 18);
    ASSERT_TRUE(net.WriteStream(f));
    std::fputs("after\n", f);
    std::rewind(f);
    char word[32];
    int w = 0, h = 0;
    // The "\n" in the format skips all whitespace, so the stream stands at the network's class
    // word when ReadStream starts.
    ASSERT_EQ(std::fscanf(f, "%31s\n", word), 1);
    ASSERT_EQ(std::fscanf(f, "%d %d\n", &w, &h), 2);
    CBackpropagateNeuralNet copy;
    ASSERT_TRUE(copy.ReadStream(f));
    char rest[16] = {};
    // ReadStream must stop right after its "end" line, so the next line read is the trainer's
    // "after".
    ASSERT_NE(std::fgets(rest, sizeof rest, f), nullptr);
    EXPECT_STREQ(rest, "after\n");
    std::fclose(f);
    ExpectIdentical(copy, net);
}

namespace {

// One damage case: the first occurrence of `from` in kGolden is replaced by `to`.
struct DamageCase {
    const char* name;
    const char* from;
    const char* to;
};

// For example, "2 2 0 0" -> "3 2 0 0" gives the output neuron id 3 where id 2 must come next.
const DamageCase kDamage[] = {
    {"other kind", "CBackpropagateNeuralNet\n", "CKivoRecognizer\n"},
    {"negative size", "1 1 1\n", "1 -1 1\n"},
    {"sizes too large", "1 1 1\n", "100000 100000 1\n"},
    {"ids out of order", "2 2 0 0", "3 2 0 0"},
    {"unknown type", "2 2 0 0", "2 5 0 0"},
    {"frozen not 0 or 1", "1 1 1 1", "1 1 2 1"},
    {"not a number", "0.125", "0,125"},
    {"token too long", "0.125",
     "0.125000000000000000000000000000000000000000000000000000000000001"},
    {"extra value on a line", "0.1 -0\n", "0.1 -0 7\n"},
    {"value missing on a line", "0.1 -0\n", "0.1\n"},
    {"number out of range", "1e+22", "1e+999"},
    {"no end word", "end\n", "fin\n"},
};

} // namespace

// Each damaged read must fail and leave the target exactly as built, so ReadStream has to check
// everything before it overwrites anything.
TEST(NetworkStream, RefusesDamagedTextAndKeepsTheNetwork) {
    for (const DamageCase& c : kDamage) {
        std::string text = kGolden;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, std::strlen(c.from), c.to);
        CBackpropagateNeuralNet net, before;
        BuildGoldenNet(before);
        BuildGoldenNet(net);
        EXPECT_FALSE(Read(net, text)) << c.name;
        ExpectIdentical(net, before);
    }
}

TEST(NetworkStream, RefusesEveryCutOfTheText) {
    const std::string text = kGolden;
    // Every prefix up to the closing word is short; only the line break
    // after it may be missing.
    for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
        CBackpropagateNeuralNet net;
        // 2 + 2 + 2 = 6 neurons, which any refused read must leave as they are.
        ASSERT_TRUE(net.Create(2, 2, 2));
        EXPECT_FALSE(Read(net, text.substr(0, cut))) << "cut at " << cut;
        EXPECT_EQ(net.m_nNeurons, 6);
    }
    CBackpropagateNeuralNet net;
    EXPECT_TRUE(Read(net, text.substr(0, text.size() - 1)));
}

// A header claiming 2048 x 4096 x 4 (8 M axons) over a few bytes: refused
// for the sizes, before the axon tables are made, not at the first missing
// record after them.
TEST(NetworkStream, SizesTheFileCannotHoldAreRefusedBeforeTheTables) {
    // Only three neuron records follow a header that demands far more.
    std::string text = "CBackpropagateNeuralNet\n2048 4096 4\n";
    for (int id = 0; id < 3; ++id)
        text += std::to_string(id) + " 0 0 0 0 0 0 1 1 0 0 0\n";
    CBackpropagateNeuralNet net;
    ASSERT_TRUE(net.Create(2, 2, 2));
    // The refusal is also reported on standard error, and the exact message is part of the
    // expected behaviour.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Read(net, text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CBackpropagateNeuralNet::ReadStream: layer sizes need more records than the file holds; network left as "
              "it was\n");
    // The earlier 2-2-2 network is still in place after the refusal.
    EXPECT_EQ(net.m_nNeurons, 6);
    // The golden text holds exactly its records and still reads.
    EXPECT_TRUE(Read(net, kGolden));
}

TEST(NetworkStream, AcceptsWindowsLineBreaks) {
    std::string text;
    // Each '\n' gets a '\r' in front, so every line ends in CRLF.
    for (char c : std::string(kGolden)) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    CBackpropagateNeuralNet net, expected;
    BuildGoldenNet(expected);
    ASSERT_TRUE(Read(net, text));
    ExpectIdentical(net, expected);
}

TEST(NetworkStream, WriteFailureIsReported) {
    CBackpropagateNeuralNet net;
    BuildGoldenNet(net);
    // Every write to /dev/full fails, so WriteStream must notice the error and not just format the
    // text. Systems without that device skip the test.
    FILE* full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(net.WriteStream(full));
    std::fclose(full);
    // Null streams are refused in both directions.
    EXPECT_FALSE(net.WriteStream(nullptr));
    EXPECT_FALSE(net.ReadStream(nullptr));
}
