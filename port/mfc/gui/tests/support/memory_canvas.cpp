/*
 * Builds a pixel canvas from a memory DC and a screen-compatible bitmap, and reads its pixels back
 * through At.
 */
#include "memory_canvas.h"

namespace qntest {

MemoryCanvas::MemoryCanvas(int width, int height, COLORREF ground)
    : m_width(width), m_height(height)
{
    // The bitmap is made compatible with the screen, since a fresh memory DC holds only a
    // one-pixel monochrome bitmap.
    m_dc.CreateCompatibleDC(nullptr);
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    m_bitmap.CreateCompatibleBitmap(&screen, width, height);
    ::ReleaseDC(nullptr, screen.Detach());
    m_pOld = m_dc.SelectObject(&m_bitmap);
    // A brush fill, unlike FillSolidRect, leaves the background colour unchanged.
    CBrush fill(ground);
    CRect all(0, 0, width, height);
    m_dc.FillRect(&all, &fill);
}

MemoryCanvas::~MemoryCanvas()
{
    // m_bitmap is destroyed before m_dc, so it has to be deselected first.
    m_dc.SelectObject(m_pOld);
}

std::vector<COLORREF> MemoryCanvas::Pixels() const
{
    std::vector<COLORREF> v;
    // Multiplied in size_t rather than int.
    v.reserve(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            v.push_back(At(x, y));
    return v;
}

std::vector<CPoint> MemoryCanvas::PointsOf(COLORREF c) const
{
    std::vector<CPoint> v;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (At(x, y) == c)
                v.emplace_back(x, y);
    return v;
}

int MemoryCanvas::Count(COLORREF c, int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += At(x, y) == c ? 1 : 0;
    return n;
}

} // namespace qntest
