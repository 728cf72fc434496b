/*
 * Paints a filled polygon from the value-0 row over the base sliding drawing.
 */
#include "SlidingGraph.h"

#include "GraphPaint.h"

void CSlidingAreaGraph::Draw(CDC* pDC) {
    // BuildArea needs a last point, so an empty graph draws nothing.
    if (m_points.empty())
        return;
    plotkit::BuildArea(m_points, m_rect.left, ZeroRow(), m_polygon);
    CSliding2dGraph::Draw(pDC);
    plotkit::CPenScope pen(pDC, m_lineStyle, m_lineColor);
    plotkit::CBrushScope brush(pDC, m_fillColor);
    plotkit::DrawPolygon(pDC, m_polygon);
}
