// A memory DC over a screen-compatible bitmap filled with one colour, for
// tests that draw through the GUI layer and then read the pixels back.
// Contract: one thread uses a canvas; the DC keeps its default state (the
// fill does not leave its colour as the background colour), so what a test
// draws is what it would draw on a fresh DC.
#pragma once

#include "qnmfcgui.h"

#include <vector>

namespace qntest {

class MemoryCanvas {
public:
    MemoryCanvas(int width, int height, COLORREF ground);
    ~MemoryCanvas();
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    CDC* dc() { return &m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const { return m_dc.GetPixel(x, y); }

    // Row by row, top to bottom.
    std::vector<COLORREF> Pixels() const;
    // The pixels of colour c, row by row.
    std::vector<CPoint> PointsOf(COLORREF c) const;
    // Pixels of colour c in [x0, x1) x [y0, y1).
    int Count(COLORREF c, int x0, int y0, int x1, int y1) const;
    int Count(COLORREF c) const { return Count(c, 0, 0, m_width, m_height); }

private:
    int m_width;
    int m_height;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_pOld = nullptr;
};

} // namespace qntest
