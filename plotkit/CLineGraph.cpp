/*
 * Paints the base graph, then joins any points with one polyline.
 */
#include "LineGraph.h"

#include "GraphPaint.h"

void CLineGraph::Draw(CDC* pDC) {
    C2dGraph::Draw(pDC);
    if (m_points.empty())
        return;
    plotkit::CPenScope pen(pDC, m_lineStyle, m_lineColor);
    plotkit::DrawPolyline(pDC, m_points);
}
