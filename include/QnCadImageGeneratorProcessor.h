// CQnCadImageGeneratorProcessor ("FrameGenerator"): a source that makes
// frames of a set size showing an ellipse and the frame number (0, 1, 2 ...
// from the start of each run).
//
// Threads: ProcessCode on the node's thread. ConfigSelf (the size dialog,
// modal) runs on the GUI thread and may change the size while the graph
// runs: width and height are atomics that ProcessCode reads once per frame,
// each whole (a frame made during a change may pair the new width with the
// old height; it is still a valid frame).
#pragma once

#include "QnCadProcessor.h"

#include <atomic>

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

    std::atomic<int> m_width;
    std::atomic<int> m_height;
};
