/*
 * Keeps a fixed number of points as a scrolling trace. AddData shifts each value coordinate one
 * place, enters the new value at the free end, and tracks the topmost point as the peak. The
 * peak's row is then turned back into a value for the peak text. Draw prints both texts and a line
 * from the top middle to the peak. Create sets rectangle, size and range, and zeroes the points.
 */
#include "SlidingGraph.h"

#include "GraphPaint.h"

#include <cmath>
#include <cstdio>

namespace {

// The peak search starts above any row a point can have.
constexpr int kNoPeakRow = 999999;

} // namespace

void CSliding2dGraph::Create(double min, double max, const CRect& rect, int n) {
    // The rectangle and size go in before SetRange so that its Scale() sees both.
    SetDrawingRect(rect, true);
    Resize(n);
    SetRange(min, max);
    m_peakText[0] = '\0';
    m_peakPoint = CPoint(0, 0);
    for (int i = 0; i < GetSize(); ++i)
        SetData(i, 0.0);
}

void CSliding2dGraph::SetSlidingSize(int n) {
    Resize(n);
}

void CSliding2dGraph::AddData(double value) {
    const int n = GetSize();
    if (n == 0)
        return;
    // A value outside min..max, or NaN, changes only the value text; no point moves and the peak
    // text stays.
    if (!(value >= m_min && value <= m_max)) {
        std::snprintf(m_valueText, sizeof m_valueText, "OverFlow");
        return;
    }
    int best = kNoPeakRow;
    auto consider = [&](const CPoint& p) {
        if (p.y < best) {
            best = p.y;
            m_peakPoint = p;
        }
    };
    // Texts are bounded by their buffers: a huge range would otherwise
    // print more digits than the 50 characters hold.
    if (m_slideToLeft) {
        for (int i = 1; i < n; ++i) {
            // Only rows shift, because the index positions on x do not move. The smallest row is
            // the largest value.
            m_points[i - 1].y = m_points[i].y;
            consider(m_points[i - 1]);
        }
        SetData(n - 1, value);
        consider(m_points[n - 1]);
        std::snprintf(m_valueText, sizeof m_valueText, "%.2f<--", value);
    } else {
        for (int i = n - 1; i >= 1; --i) {
            m_points[i].y = m_points[i - 1].y;
            consider(m_points[i]);
        }
        SetData(0, value);
        consider(m_points[0]);
        std::snprintf(m_valueText, sizeof m_valueText, "-->%.2f", value);
    }
    // A rectangle without height has no rows to convert back: the peak
    // then reads as max.
    const double height = std::fabs(static_cast<double>(m_rect.bottom - m_rect.top));
    // Example: top 0, height 200, range 100 and peak row 50 give an offset of 25, so the text
    // reads max - 25.
    const double offset =
        height > 0.0 ? (m_peakPoint.y - m_rect.top) * std::fabs(m_max - m_min) / height : 0.0;
    std::snprintf(m_peakText, sizeof m_peakText, "%.3f", m_max - offset);
}

void CSliding2dGraph::Draw(CDC* pDC) {
    C2dGraph::Draw(pDC);
    plotkit::CTextScope text(pDC, 0x45F5FA);
    if (m_slideToLeft)
        plotkit::PrintText(pDC, m_rect.right - 85, m_rect.top + 1, m_valueText);
    else
        plotkit::PrintText(pDC, m_rect.left + 1, m_rect.top + 1, m_valueText);
    const int middle = (m_rect.left + m_rect.right) / 2;
    plotkit::PrintText(pDC, middle - 10, m_rect.top + 1, m_peakText);
    plotkit::CPenScope pen(pDC, PS_SOLID, 0x0000FF);
    // The initial peak of (0, 0) gets no line unless the rectangle contains it.
    if (m_rect.PtInRect(m_peakPoint)) {
        pDC->MoveTo(middle, m_rect.top + 10);
        pDC->LineTo(m_peakPoint);
    }
}
