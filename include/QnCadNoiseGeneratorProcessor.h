// CQnCadNoiseGeneratorProcessor ("NoiseGenerator"): writes random colours
// into random pixels of each frame, in place, and passes the frame on. The
// number of writes is (level% of the width) x (level% of the height).
//
// Threads: ProcessCode on the node's thread, using the process-wide rand.
// ConfigSelf (the "Set Noise Level" slider, modal) runs on the GUI thread and
// may change the level while the graph runs: the level is an atomic that
// ProcessCode reads once per frame, so a change takes effect from the next
// frame.
#pragma once

#include "QnCadProcessor.h"

#include <atomic>

class AFX_EXT_CLASS CQnCadNoiseGeneratorProcessor : public CQnCadProcessor {
public:
    CQnCadNoiseGeneratorProcessor();
    ~CQnCadNoiseGeneratorProcessor() override;

    void DrawSelf(CDC* pDC) override;
    // Tail: the noise level in percent as one 32-bit integer.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

protected:
    bool ProcessCode() override;

    std::atomic<int> m_noiseLevel;
};
