// CLineGraph draws the points as one polyline; CAreaGraph fills the area
// between the points and the row of the value 0. Contracts as C2dGraph's.
#pragma once

#include "2dGraph.h"

class AFX_EXT_CLASS CLineGraph : public C2dGraph {
public:
    // The base's Draw, then the polyline in a 1-pixel pen of the line style
    // and colour.
    void Draw(CDC* pDC) override;
    void SetLineColor(COLORREF color) { m_lineColor = color; }
    // A GDI pen style (PS_SOLID, PS_DASH, ...).
    void SetLineStyle(int style) { m_lineStyle = style; }

protected:
    COLORREF m_lineColor = 0;
    int m_lineStyle = 0;
};

class AFX_EXT_CLASS CAreaGraph : public CLineGraph {
public:
    // C2dGraph's Draw (not the line graph's); with points, a polygon from
    // the value-0 row through every point and back, outlined with the line
    // pen and filled with the fill colour.
    void Draw(CDC* pDC) override;
    void SetFillColor(COLORREF color) { m_fillColor = color; }

protected:
    std::vector<CPoint> m_polygon;
    COLORREF m_fillColor = 0xC80000;
};
