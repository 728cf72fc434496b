/*
 * Draws the base sliding graph, then one bar per point rising from the value-0 row.
 */
#include "SlidingGraph.h"

#include "GraphPaint.h"

void CSlidingHistogram::Draw(CDC* pDC) {
    CSliding2dGraph::Draw(pDC);
    plotkit::CPenScope pen(pDC, PS_SOLID, m_lineColor);
    plotkit::DrawBars(pDC, m_points, ZeroRow());
}
