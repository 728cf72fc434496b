// CQnCadFrameCounterProcessor ("FrameCounter"): passes frames on, shows
// "count of limit" on the canvas and, once the count reaches a positive
// limit, asks the canvas to stop the pipeline (WM_USER+1, posted, never
// waited on). With a limit of N, N + 1 frames pass.
//
// Threads: ProcessCode on the node's thread; the count is reset by BeforeRun
// on the GUI thread before the node's thread starts. ConfigSelf (the
// "FrameCounter limit" parameter dialog, modal) runs on the GUI thread and
// may change the limit while the graph runs: the limit is an atomic that
// ProcessCode reads once per frame.
#pragma once

#include "QnCadProcessor.h"

#include <atomic>

class AFX_EXT_CLASS CQnCadFrameCounterProcessor : public CQnCadProcessor {
public:
    CQnCadFrameCounterProcessor();
    ~CQnCadFrameCounterProcessor() override;

    bool BeforeRun() override;
    void DrawSelf(CDC* pDC) override;
    // Tail: the limit as one 32-bit integer; the count is not saved.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

protected:
    bool ProcessCode() override;

    // The limit typed into the configuration: atoi of text, negative as -1.
    void SetLimitFromText(const char* text);

    std::atomic<int> m_limit;
    int m_count;
    CRect m_textRect;
};
