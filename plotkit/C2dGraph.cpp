/*
 * Maps a sequence of values onto pixel points inside a rectangle. The index runs along one axis
 * and the value along the other; m_vertical swaps which axis is which. A range, either found from
 * the data or set by the caller, feeds Scale(), which turns the rectangle and point count into
 * pixels per index and per value. SetData then converts each value through those factors. Only the
 * points are kept, not the values, so a later rectangle change can move each point's value
 * coordinate but cannot compute it again.
 */
#include "2dGraph.h"

#include "GraphPaint.h"

#include <cmath>
#include <cstdio>

namespace {

// The start values of an automatic range. They are not the extremes of the
// type: data entirely below -100,000 keep max at -100,000, and integer data
// entirely above 100,000 keep min at 100,000.
constexpr double kAutoMaxStart = -100000.0;
// Double data entirely above 1,000,000 keep min at 1,000,000. For example, values between 2e6 and
// 3e6 give a range of 1e6 to 3e6.
constexpr double kAutoMinStartDouble = 1000000.0;
constexpr double kAutoMinStartInt = 100000.0;

// A pixel offset never leaves this band, whatever the value.
constexpr double kPixelLimit = 32767.0;

// Only ever widens min and max, never narrows them. With n of 0 or less, both keep the start
// values the caller put in.
template <class T> void WidenRange(const T* data, int n, double& min, double& max) {
    for (int i = 0; i < n; ++i) {
        const double v = static_cast<double>(data[i]);
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
}

} // namespace

// Clamps to plus or minus 32767, maps NaN to 0, and otherwise truncates toward zero: 12.9 becomes
// 12 and -12.9 becomes -12.
int C2dGraph::ToPixel(double product) {
    if (std::isnan(product))
        return 0;
    if (product > kPixelLimit)
        return static_cast<int>(kPixelLimit);
    if (product < -kPixelLimit)
        return static_cast<int>(-kPixelLimit);
    return static_cast<int>(product);
}

// The row of value 0 in the horizontal layout, since a value's row is (max - value) * yScale +
// top. With max 50, yScale 2 and top 10, this gives 110.
int C2dGraph::ZeroRow() const {
    return ToPixel(m_max * m_yScale) + m_rect.top;
}

CPoint C2dGraph::GetPoint(int index) const {
    // An index out of range reads as (0, 0) rather than failing.
    if (index < 0 || index >= GetSize())
        return CPoint(0, 0);
    return m_points[static_cast<size_t>(index)];
}

void C2dGraph::Resize(int n) {
    // A negative count empties the graph. Points already present are kept.
    m_points.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

void C2dGraph::Create(const CRect& rect) {
    SetDrawingRect(rect, false);
}

void C2dGraph::Create(int n, const CRect& rect, const double* data) {
    SetDrawingRect(rect, false);
    // With null data only the rectangle changes; the size and points stay as they were.
    if (!data)
        return;
    Resize(n);
    Scale(data, true);
}

void C2dGraph::Create(int n, const CRect& rect, const int* data) {
    SetDrawingRect(rect, false);
    if (!data)
        return;
    Resize(n);
    Scale(data, true);
}

void C2dGraph::SetData(const double* data, int n, bool autoRange) {
    // The size changes even when data is null; the points are then left unconverted.
    Resize(n);
    if (data)
        Scale(data, autoRange);
}

void C2dGraph::SetData(const int* data, int n, bool autoRange) {
    Resize(n);
    if (data)
        Scale(data, autoRange);
}

void C2dGraph::SetData(int index, int value) {
    SetData(index, static_cast<double>(value));
}

void C2dGraph::SetData(int index, double value) {
    if (index < 0 || index >= GetSize())
        return;
    CPoint& p = m_points[static_cast<size_t>(index)];
    // Max lands on the rectangle's top or left edge and min on the far edge. Horizontally, with
    // max 100, min 0 and height 200, yScale is 2, so value 25 goes to (100 - 25) * 2 = 150 below
    // top.
    if (m_vertical) {
        p.x = ToPixel((m_max - value) * m_xScale) + m_rect.left;
        p.y = ToPixel(index * m_yScale) + m_rect.top;
    } else {
        p.x = ToPixel(index * m_xScale) + m_rect.left;
        p.y = ToPixel((m_max - value) * m_yScale) + m_rect.top;
    }
}

// Index i sits at i times length / n. With width 300 and 100 points that is 3 pixels each, so the
// last point falls at 297, not at the edge.
void C2dGraph::Scale() {
    const double width = m_rect.right - m_rect.left;
    const double height = m_rect.bottom - m_rect.top;
    const double n = static_cast<double>(GetSize());
    const double range = std::fabs(m_max - m_min);
    // An empty graph or an empty range has no sensible scale; 0 puts every
    // point on the axis's first pixel instead of at an undefined position.
    const double indexScale = n > 0 ? (m_vertical ? height : width) / n : 0.0;
    const double valueScale = range > 0.0 ? (m_vertical ? width : height) / range : 0.0;
    if (m_vertical) {
        m_xScale = valueScale;
        m_yScale = indexScale;
    } else {
        m_xScale = indexScale;
        m_yScale = valueScale;
    }
}

// data must hold GetSize() entries. Without autoRange, the current range and scale are reused as
// they stand.
void C2dGraph::Scale(const double* data, bool autoRange) {
    if (autoRange) {
        m_max = kAutoMaxStart;
        m_min = kAutoMinStartDouble;
        WidenRange(data, GetSize(), m_min, m_max);
        Scale();
    }
    for (int i = 0; i < GetSize(); ++i)
        SetData(i, data[i]);
}

void C2dGraph::Scale(const int* data, bool autoRange) {
    if (autoRange) {
        m_max = kAutoMaxStart;
        m_min = kAutoMinStartInt;
        WidenRange(data, GetSize(), m_min, m_max);
        Scale();
    }
    for (int i = 0; i < GetSize(); ++i)
        SetData(i, static_cast<double>(data[i]));
}

void C2dGraph::SetRange(double min, double max) {
    // An empty range is refused with a message, leaving range and scale unchanged. Points already
    // placed are not moved by either overload.
    if (min == max) {
        std::fputs("C2dGraph::SetRange(double min, double max) error!! min == max\n", stdout);
        return;
    }
    m_min = min;
    m_max = max;
    Scale();
}

void C2dGraph::SetRange(int min, int max) {
    if (min == max) {
        std::fputs("C2dGraph::SetRange(int min, int max) error!! min == max\n", stdout);
        return;
    }
    m_min = min;
    m_max = max;
    Scale();
}

void C2dGraph::SetDrawingRect(const CRect& rect, bool rescale) {
    const CRect old = m_rect;
    m_rect = rect;
    // Without rescale, or with no points, only the stored rectangle changes.
    if (!rescale || m_points.empty())
        return;
    // With an empty range the old scale stays, so the index coordinates below use it.
    if (m_max != m_min)
        Scale();
    // The points hold no values, so their value-axis coordinates cannot be
    // computed again; each keeps its distance from the value axis's edge.
    for (int i = 0; i < GetSize(); ++i) {
        CPoint& p = m_points[static_cast<size_t>(i)];
        if (m_vertical) {
            p.x = p.x - old.left + m_rect.left;
            p.y = ToPixel(i * m_yScale) + m_rect.top;
        } else {
            p.x = ToPixel(i * m_xScale) + m_rect.left;
            p.y = p.y - old.top + m_rect.top;
        }
    }
}

void C2dGraph::Draw(CDC* pDC) {
    // With m_eraseBk off, nothing is drawn at all, not even the min/max texts.
    if (!m_eraseBk)
        return;
    CBrush background(m_bkColor);
    pDC->FillRect(&m_rect, &background);
    if (!m_drawMinMax)
        return;
    plotkit::CTextScope text(pDC, 0x00FF00);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", m_max);
    plotkit::PrintText(pDC, m_rect.right - 30, m_rect.top + 1, buffer);
    std::snprintf(buffer, sizeof buffer, "%.2f", m_min);
    plotkit::PrintText(pDC, m_rect.right - 30, m_rect.bottom - 16, buffer);
}
