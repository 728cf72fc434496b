// CQnCadFrameDelayProcessor ("FrameDelay"): holds each frame until the next
// one arrives, so frames leave one cycle late; the first output of a run is a
// blank frame of the first input's size.
//
// Ownership: the held frame belongs to the node. It is freed when the run
// ends (AfterStop), when a new run starts and when the node is destroyed.
// Threads: ProcessCode on the node's thread; BeforeRun, AfterStop and
// DrawSelf on the GUI thread while no node thread runs.
#pragma once

#include "QnCadProcessor.h"

class AFX_EXT_CLASS CQnCadFrameDelayProcessor : public CQnCadProcessor {
public:
    CQnCadFrameDelayProcessor();
    ~CQnCadFrameDelayProcessor() override;

    bool BeforeRun() override;
    bool AfterStop() override;
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;

    void FreeHeldFrame();

    bool m_first;
    CDib* m_pHeldFrame;
};
