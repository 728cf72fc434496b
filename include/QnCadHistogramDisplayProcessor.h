// CQnCadHistogramDisplayProcessor ("HistogramDisplay"): draws the histogram
// of each frame on the canvas (red, green and blue in three bands, or the
// luminosity) and passes the frame on unchanged.
//
// Threads: ProcessCode runs on the node's thread; the graph is used only
// there while the graph runs. ConfigSelf (the list selector, modal) runs on
// the GUI thread and may change the mode while the graph runs: the mode is
// an atomic that ProcessCode reads once per frame. Everything else runs on
// the GUI thread; DrawSelf draws the last histogram again from a copy of
// its counts, with a graph of its own.
#pragma once

#include "HistogramGraph.h"
#include "QnCadProcessor.h"
#include "qnbase.h"

#include <atomic>
#include <mutex>

class AFX_EXT_CLASS CQnCadHistogramDisplayProcessor : public CQnCadProcessor {
public:
    CQnCadHistogramDisplayProcessor();
    ~CQnCadHistogramDisplayProcessor() override;

    void DrawSelf(CDC* pDC) override;
    // Tail: the mode as one 32-bit integer.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;
    bool CanMouseResizeViewRect() override;
    void ResizeViewRect(CRect& rect) override;

protected:
    bool ProcessCode() override;

    CHistogramGraph m_graph;
    // 0: red, green and blue histograms; anything else: luminosity.
    std::atomic<int> m_mode;

private:
    // The last histogram drawn, drawn again by DrawSelf: the node's thread
    // writes it, the GUI thread reads it, both under m_shownLock.
    enum EShown { eShownNone, eShownRgb, eShownGray };
    std::mutex m_shownLock;
    EShown m_shown = eShownNone;
    SRgbHistogram m_shownRgb{};
    int m_shownGray[256] = {};
};
