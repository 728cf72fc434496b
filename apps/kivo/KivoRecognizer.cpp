/*
 * Turns sample images into network input vectors and wraps the backpropagation network with the
 * image size its inputs stand for. KivoImageVector stretches an image into a fresh 24-bit DIB of
 * the input size and maps each pixel's grey level to one input. Create sizes the input layer as
 * width times height, and Recognise runs one vector through the network and picks the strongest
 * output. The stream methods put a header and a size line before the network's own text.
 */
#include "KivoRecognizer.h"

#include "KivoUtil.h"

#include <cstdio>
#include <string>

bool KivoInputSizeOk(int width, int height)
{
    // Both the per-side limit and the pixel count must hold: 1024 x 1024 gives exactly 1 << 20
    // inputs and passes, while 4096 x 4096 passes each side but is refused by the product, which
    // is taken in long long so it cannot wrap.
    return width > 0 && height > 0 && width <= kKivoMaxInputSide && height <= kKivoMaxInputSide &&
           static_cast<long long>(width) * height <= kKivoMaxInputs;
}

bool KivoImageVector(CDib* image, int width, int height, C1dArray<double>& vector)
{
    if (!image || !image->IsValid() || !KivoInputSizeOk(width, height))
        return false;
    CDib fitted;
    if (!fitted.Create24Bits(width, height) || !EmbedDib(&fitted, image, 1, 0))
        return false;
    // Read straight from the fitted 24-bit image: the same pixels a device
    // context drawing it 1:1 would give, and usable on any thread.
    const unsigned char* bits = reinterpret_cast<const unsigned char*>(fitted.GetBits());
    // For example, width 10 gives 30 bytes of pixels, rounded up to 32.
    const int stride = (width * 3 + 3) & ~3; // 24-bit rows padded to 4 bytes
    vector.Resize(width * height);
    double* out = vector.GetData();
    for (int y = 0; y < height; ++y) {
        // DIB rows are stored bottom-up, so y = 0 reads the last stored row and the vector starts
        // with the image's top row.
        const unsigned char* row = bits + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            // Integer weighted grey in 0..255; white 255 then gives 0.1, black 0 gives 0.9, and
            // grey 128 gives about 0.498.
            const int grey = (30 * r + 59 * g + 11 * b) / 100;
            *out++ = 0.8 - grey * (0.8 / 255) + 0.1;
        }
    }
    return true;
}

bool CKivoRecognizer::Create(int width, int height, int hidden, int outputs)
{
    m_imgWidth = width;
    m_imgHeight = height;
    // The sizes are stored before this check, so a refused call leaves them holding the refused
    // values while the network is destroyed.
    if (width <= 0 || height <= 0 || hidden <= 0 || outputs <= 0 ||
        static_cast<long long>(width) * height > kKivoMaxInputs) {
        Destroy();
        return false;
    }
    return CBackpropagateNeuralNet::Create(static_cast<unsigned>(width * height), static_cast<unsigned>(hidden),
                                           static_cast<unsigned>(outputs));
}

BOOL CKivoRecognizer::GenVector(CDib* image, C1dArray<double>& vector)
{
    if (!image || !image->IsValid()) {
        std::printf("DIB is invalid in CKivoRecognizer::GenVector\n");
        return FALSE;
    }
    if (m_imgWidth <= 0 || m_imgHeight <= 0) {
        std::printf("m_imgWidth <= 0 || m_imgHeight <= 0 in CKivoRecognizer::GenVector\n");
        return FALSE;
    }
    return KivoImageVector(image, m_imgWidth, m_imgHeight, vector) ? TRUE : FALSE;
}

int CKivoRecognizer::Recognise(CDib* image)
{
    C1dArray<double> input;
    if (!GenVector(image, input))
        return -1;
    // A vector that does not fit the input layer would be read past its end.
    if (input.GetSize() != m_nInputs)
        return -1;
    C1dArray<double> output(m_nOutputs);
    if (!RunSync(input, output))
        return -1;
    // Starting from index 0, the first of several equal largest outputs wins, and output 0 is
    // chosen when none exceeds the start value.
    int best = 0;
    double max = -999999.9;
    for (int i = 0; i < output.GetSize(); ++i) {
        if (output[i] > max) {
            max = output[i];
            best = i;
        }
    }
    return best;
}

bool CKivoRecognizer::WriteStream(FILE* file)
{
    if (std::fprintf(file, "CKivoRecognizer\n") < 0 || std::fprintf(file, "%d %d\n", m_imgWidth, m_imgHeight) < 0)
        return false;
    return CBackpropagateNeuralNet::WriteStream(file);
}

bool CKivoRecognizer::ReadStream(FILE* file)
{
    std::string line;
    if (KivoReadNonBlankLine(file, line, 64) != KivoLine::Ok)
        return false;
    // Spaces and tabs around the header are ignored; any other text on the line refuses the
    // stream.
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t");
    if (first == std::string::npos || line.substr(first, last - first + 1) != "CKivoRecognizer")
        return false;
    int width = 0, height = 0;
    if (KivoReadNonBlankLine(file, line, 64) != KivoLine::Ok || !KivoParseIntPair(line, width, height))
        return false;
    // The size is kept even when the network text after it fails to read.
    m_imgWidth = width;
    m_imgHeight = height;
    return CBackpropagateNeuralNet::ReadStream(file);
}
