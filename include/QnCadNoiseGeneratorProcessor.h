// CQnCadNoiseGeneratorProcessor ("NoiseGenerator"): writes random colours
// into random pixels of each frame, in place, and passes the frame on. The
// number of writes is (level% of the width) x (level% of the height).
//
// Threads: ProcessCode on the node's thread, using the process-wide rand;
// the level changes (ConfigSelf, LoadSelf) only while the graph is stopped.
#pragma once

#include "QnCadProcessor.h"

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

    int m_noiseLevel;
};
