// CQnCadFrameDuplicatorProcessor ("FrameDuplicator"): passes each frame on
// output 0 and an independent 24-bit copy of it on output 1.
//
// Threads: ProcessCode on the node's thread, DrawSelf on the GUI thread.
#pragma once

#include "QnCadProcessor.h"

class AFX_EXT_CLASS CQnCadFrameDuplicatorProcessor : public CQnCadProcessor {
public:
    CQnCadFrameDuplicatorProcessor();
    ~CQnCadFrameDuplicatorProcessor() override;

    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};
