/*
 * Paints the base graph, then fills the polygon from the points down to the row of value zero.
 */
#include "LineGraph.h"

#include "GraphPaint.h"

void CAreaGraph::Draw(CDC* pDC) {
    C2dGraph::Draw(pDC);
    if (m_points.empty())
        return;
    plotkit::BuildArea(m_points, m_rect.left, ZeroRow(), m_polygon);
    plotkit::CPenScope pen(pDC, m_lineStyle, m_lineColor);
    plotkit::CBrushScope brush(pDC, m_fillColor);
    plotkit::DrawPolygon(pDC, m_polygon);
}
