#include "ColorMapGraph.h"

#include <cmath>
#include <limits>

namespace {

// The automatic range starts from the extremes of the type, so data that
// are all negative still have their largest value as max.
constexpr double kAutoMaxStart = std::numeric_limits<double>::lowest();
constexpr double kAutoMinStart = std::numeric_limits<double>::max();

} // namespace

CColorMapGraph::CColorMapGraph() {
    SetupColorTable();
}

CColorMapGraph::CColorMapGraph(int n) {
    SetupColorTable();
    SetDataSize(n);
}

void CColorMapGraph::SetupColorTable() {
    for (int i = 0; i < 256; ++i)
        m_colorTable[i] = static_cast<COLORREF>(255 - i) << 16;
}

bool CColorMapGraph::Create(int n, const double* values) {
    SetupColorTable();
    SetDataSize(n);
    if (values) {
        for (int i = 0; i < GetSize(); ++i)
            m_values[static_cast<size_t>(i)] = values[i];
        ScaleData(1);
    }
    return true;
}

void CColorMapGraph::SetDataSize(int n) {
    const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
    m_values.resize(size, 0.0);
    m_cells.resize(size);
    m_indexes.resize(size, 0);
}

int CColorMapGraph::ColorIndex(double value) const {
    // (max - min) * 255 / (max - min) may round to just below 255.
    if (m_factor > 0.0 && value >= m_max)
        return 255;
    const double index = (value - m_min) * m_factor;
    if (!(index > 0.0))
        return 0;
    if (index >= 255.0)
        return 255;
    return static_cast<int>(index);
}

void CColorMapGraph::SetData(int index, double value) {
    if (index < 0 || index >= GetSize())
        return;
    m_values[static_cast<size_t>(index)] = value;
    m_indexes[static_cast<size_t>(index)] = ColorIndex(value);
}

void CColorMapGraph::SetRange(double min, double max) {
    m_min = min;
    m_max = max;
    ScaleData(0);
}

void CColorMapGraph::ScaleData(int autoRange) {
    if (autoRange == 1) {
        m_max = kAutoMaxStart;
        m_min = kAutoMinStart;
        for (double v : m_values) {
            if (v > m_max)
                m_max = v;
            if (v < m_min)
                m_min = v;
        }
    }
    // An empty range maps every value to the first colour rather than
    // dividing by zero.
    m_factor = m_max != m_min ? 255.0 / (m_max - m_min) : 0.0;
    for (size_t i = 0; i < m_values.size(); ++i)
        m_indexes[i] = ColorIndex(m_values[i]);
}

void CColorMapGraph::SetDrawingRect(const CRect& rect, int horizontal) {
    m_rect = rect;
    ScaleRect(horizontal);
}

void CColorMapGraph::ScaleRect(int horizontal) {
    const int n = GetSize();
    // No cells to lay out; the steps would divide by zero.
    if (n == 0)
        return;
    if (horizontal == 1) {
        m_cellWidth = static_cast<double>(m_rect.right - m_rect.left) / n;
        const int step = static_cast<int>(m_cellWidth);
        int x = m_rect.left;
        for (CRect& cell : m_cells) {
            cell = CRect(x, m_rect.top, x + step, m_rect.bottom);
            x += step;
        }
    } else {
        m_cellHeight = static_cast<double>(m_rect.bottom - m_rect.top) / n;
        const int step = static_cast<int>(m_cellHeight);
        int y = m_rect.top;
        for (CRect& cell : m_cells) {
            cell = CRect(m_rect.left, y, m_rect.right, y + step);
            y += step;
        }
    }
}

COLORREF CColorMapGraph::GetColor(int index) const {
    if (index < 0 || index >= GetSize())
        return 0;
    return m_colorTable[m_indexes[static_cast<size_t>(index)]];
}

CRect CColorMapGraph::GetCell(int index) const {
    if (index < 0 || index >= GetSize())
        return CRect();
    return m_cells[static_cast<size_t>(index)];
}

void CColorMapGraph::Draw(CDC* pDC) {
    CBrush* remembered = pDC->GetCurrentBrush();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        CBrush brush(m_colorTable[m_indexes[i]]);
        pDC->SelectObject(&brush);
        if (m_drawAsRect)
            pDC->Rectangle(&m_cells[i]);
        else
            pDC->Ellipse(&m_cells[i]);
        // A brush still selected cannot be deleted; hand the remembered one
        // back before this one goes.
        pDC->SelectObject(remembered);
    }
}
