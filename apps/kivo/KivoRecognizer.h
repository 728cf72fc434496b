// The network with the image size its input layer stands for: width x
// height grey values in, one output per class; the class of an image is the
// output with the largest value.
#pragma once

#include "neuronkit.h"
#include "qnbase.h"

// Largest input image Kivo builds vectors for: one input per pixel, and the
// network library takes at most 2^20 neurons a layer.
constexpr int kKivoMaxInputSide = 4096;
constexpr int kKivoMaxInputs = 1 << 20;
bool KivoInputSizeOk(int width, int height);

// The input vector of `image` fitted to width x height (stretched, nearest
// pixel), row by row from the top: 0.9 for black, 0.1 for white. False for
// an unloaded image or a size KivoInputSizeOk refuses.
bool KivoImageVector(CDib* image, int width, int height, C1dArray<double>& vector);

class CKivoRecognizer : public CBackpropagateNeuralNet {
public:
    CKivoRecognizer() = default;

    using CBackpropagateNeuralNet::Create;
    bool Create(int width, int height, int hidden, int outputs);

    BOOL GenVector(CDib* image, C1dArray<double>& vector);
    // The class index, -1 when no vector could be made.
    int Recognise(CDib* image);

    bool WriteStream(FILE* file) override;
    // Reads its header and size lines bounded (a damaged header is refused,
    // never overruns), then the network's own text.
    bool ReadStream(FILE* file) override;

    int m_imgWidth = 0;
    int m_imgHeight = 0;
};
