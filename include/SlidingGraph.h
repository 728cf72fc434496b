// Scrolling graphs: a window of n values where each new value enters at one
// end and the older ones move one place towards the other. The x positions
// never move; the rows move from point to point. The graph shows the newest
// value and the peak (the highest point on screen) as texts, and a red line
// to the peak. Contracts as C2dGraph's: one thread at a time, the owner's
// lock when shared.
#pragma once

#include "2dGraph.h"

class AFX_EXT_CLASS CSliding2dGraph : public C2dGraph {
public:
    // The base's Draw, the value and peak texts and the line to the peak.
    void Draw(CDC* pDC) override;

    // Rectangle (rescaled), n points, the range (equal ends: the message of
    // SetRange, the range unchanged), no peak, every point at the value 0.
    void Create(double min, double max, const CRect& rect, int n);
    // A value within min..max scrolls in; any other shows "OverFlow" and
    // moves nothing. A graph without points ignores it.
    void AddData(double value);
    // New points are at pixel (0, 0); existing ones keep their place.
    void SetSlidingSize(int n);
    void SetSlideToLeft() { m_slideToLeft = true; }
    void SetSlideToRight() { m_slideToLeft = false; }

    const char* GetValueText() const { return m_valueText; }
    const char* GetPeakText() const { return m_peakText; }
    CPoint GetPeakPoint() const { return m_peakPoint; }

protected:
    bool m_slideToLeft = true;
    char m_valueText[50] = {};
    char m_peakText[50] = {};
    CPoint m_peakPoint;
};

class AFX_EXT_CLASS CSlidingLineGraph : public CSliding2dGraph {
public:
    // CSliding2dGraph's Draw, then the polyline as CLineGraph draws it.
    void Draw(CDC* pDC) override;
    void SetLineColor(COLORREF color) { m_lineColor = color; }
    void SetLineStyle(int style) { m_lineStyle = style; }

protected:
    COLORREF m_lineColor = 0;
    int m_lineStyle = 0;
};

class AFX_EXT_CLASS CSlidingAreaGraph : public CSliding2dGraph {
public:
    // Nothing at all without points; otherwise CSliding2dGraph's Draw, then
    // the filled polygon as CAreaGraph draws it (over the texts).
    void Draw(CDC* pDC) override;
    void SetFillColor(COLORREF color) { m_fillColor = color; }
    void SetLineColor(COLORREF color) { m_lineColor = color; }
    void SetLineStyle(int style) { m_lineStyle = style; }

protected:
    std::vector<CPoint> m_polygon;
    COLORREF m_lineColor = 0;
    int m_lineStyle = 0;
    COLORREF m_fillColor = 0xC80000;
};

class AFX_EXT_CLASS CSlidingHistogram : public CSliding2dGraph {
public:
    // CSliding2dGraph's Draw, then the bars as CHistogramGraph draws them,
    // always with a solid pen.
    void Draw(CDC* pDC) override;
    void SetLineColor(COLORREF color) { m_lineColor = color; }

protected:
    COLORREF m_lineColor = 0x00FF00;
};
