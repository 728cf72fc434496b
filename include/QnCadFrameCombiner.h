// CQnCadFrameCombiner ("FrameCombiner"): tiles its four input frames,
// each scaled to a quarter, into one new frame of a set size (160 x 120 by
// default); the inputs are deleted.
//
// Threads: ProcessCode on the node's thread; the size changes (ConfigSelf,
// LoadSelf) only while the graph is stopped.
#pragma once

#include "QnCadProcessor.h"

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

    int m_width;
    int m_height;
};
