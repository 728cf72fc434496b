// CQnCadDisplayOverProcessor ("DisplayOver"): lays the frame of pin 1 over
// the frame of pin 0 where pin 1 shows the key colour, draws the result on
// the canvas and passes it on. Both input frames are deleted.
//
// Threads: ProcessCode runs on the node's thread and only reads the key
// colour. ConfigSelf (the colour dialog, modal) runs on the GUI thread and
// may change it while the graph runs: red, green and blue are kept together
// in one atomic 0x00BBGGRR, read once per frame, so a frame never sees half
// of a change. Everything else runs on the GUI thread.
#pragma once

#include "QnCadProcessor.h"
#include "QnCadShownFrame.h"

#include <atomic>

class AFX_EXT_CLASS CQnCadDisplayOverProcessor : public CQnCadProcessor {
public:
    CQnCadDisplayOverProcessor();
    ~CQnCadDisplayOverProcessor() override;

    void DrawSelf(CDC* pDC) override;
    // Tail: the key colour as one 32-bit 0x00BBGGRR.
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;
    bool CanMouseResizeViewRect() override;
    void ResizeViewRect(CRect& rect) override;

protected:
    bool ProcessCode() override;

    // The last frame drawn, drawn again by DrawSelf.
    CQnCadShownFrame m_shown;

    COLORREF KeyColor() const;
    void SetKeyColor(COLORREF color);

    // Red in the low byte, then green and blue; the top byte stays 0.
    std::atomic<COLORREF> m_keyColor;
};
