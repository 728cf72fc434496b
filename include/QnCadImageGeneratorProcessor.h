// CQnCadImageGeneratorProcessor ("FrameGenerator"): a source that makes
// frames of a set size showing an ellipse and the frame number (0, 1, 2 ...
// from the start of each run).
//
// Threads: ProcessCode on the node's thread; the size changes (ConfigSelf,
// LoadSelf) only while the graph is stopped.
#pragma once

#include "QnCadProcessor.h"

class AFX_EXT_CLASS CQnCadImageGeneratorProcessor : public CQnCadProcessor {
public:
    CQnCadImageGeneratorProcessor();
    ~CQnCadImageGeneratorProcessor() override;

    void DrawSelf(CDC* pDC) override;
    // Tail: width and height, two 32-bit integers.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

protected:
    bool ProcessCode() override;

    int m_width;
    int m_height;
};
