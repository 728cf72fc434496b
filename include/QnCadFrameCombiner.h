// CQnCadFrameCombiner ("FrameCombiner"): tiles its four input frames,
// each scaled to a quarter, into one new frame of a set size (160 x 120 by
// default); the inputs are deleted.
//
// Threads: ProcessCode on the node's thread. ConfigSelf (the size dialog,
// modal) runs on the GUI thread and may change the size while the graph
// runs: width and height are atomics that ProcessCode reads once per frame.
#pragma once

#include "QnCadProcessor.h"

#include <atomic>

class AFX_EXT_CLASS CQnCadFrameCombiner : public CQnCadProcessor {
public:
    CQnCadFrameCombiner();
    ~CQnCadFrameCombiner() override;

    // Tail: width and height, two 32-bit integers.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

protected:
    bool ProcessCode() override;

    std::atomic<int> m_width;
    std::atomic<int> m_height;
};
