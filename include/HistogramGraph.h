// CHistogramGraph: one vertical bar per point, from the row of the value 0
// up (or down) to the point. Contracts as C2dGraph's.
#pragma once

#include "2dGraph.h"

class AFX_EXT_CLASS CHistogramGraph : public C2dGraph {
public:
    // The base's Draw, then the bars in a 1-pixel pen of the line style and
    // colour.
    void Draw(CDC* pDC) override;

    // Set directly by the owners; there are no setters.
    COLORREF m_lineColor = 0;
    int m_lineStyle = 0;
};
