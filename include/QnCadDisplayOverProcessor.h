// CQnCadDisplayOverProcessor ("DisplayOver"): lays the frame of pin 1 over
// the frame of pin 0 where pin 1 shows the key colour, draws the result on
// the canvas and passes it on. Both input frames are deleted.
//
// Threads: ProcessCode runs on the node's thread and only reads the key
// colour, which changes (ConfigSelf, LoadSelf) only while the graph is
// stopped; everything else runs on the GUI thread.
#pragma once

#include "QnCadProcessor.h"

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

    COLORREF KeyColor() const;
    void SetKeyColor(COLORREF color);

    BYTE m_keyRed;
    BYTE m_keyGreen;
    BYTE m_keyBlue;
};
