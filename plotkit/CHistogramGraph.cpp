/*
 * Paints the base graph, then bars of the points at ZeroRow.
 */
#include "HistogramGraph.h"

#include "GraphPaint.h"

void CHistogramGraph::Draw(CDC* pDC) {
    C2dGraph::Draw(pDC);
    plotkit::CPenScope pen(pDC, m_lineStyle, m_lineColor);
    plotkit::DrawBars(pDC, m_points, ZeroRow());
}
