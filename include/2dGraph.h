// C2dGraph: the base of PlotKit's graphs. A graph keeps pixel positions
// only: values become points when they are set, and Draw renders the points
// into the drawing rectangle of any device context.
//
// Layout. Horizontal (the default): point i lies at
//   x = trunc(i * xScale) + left,  y = trunc((max - v) * yScale) + top,
// so the value max is on the top edge. Vertical: the index runs down and the
// value across, x = trunc((max - v) * xScale) + left, y = trunc(i * yScale) + top.
//
// Contract: a graph is a plain value object owned by a dialog, a processor or
// a view. It has no lock: the owner feeds and draws it on one thread at a
// time, and a graph shared between threads needs the owner's lock. Nothing
// is stored to files. The caller keeps the device context valid during Draw;
// Draw leaves the context's pen, brush, font, text colour and background
// mode as it found them.
#pragma once

#include "qnmfcgui.h"

#include <vector>

class AFX_EXT_CLASS C2dGraph {
public:
    C2dGraph() = default;
    // Virtual, so a graph deleted through a C2dGraph pointer frees its
    // subclass's arrays too.
    virtual ~C2dGraph() = default;

    // Background (when erasing), then the range ends (when asked for).
    virtual void Draw(CDC* pDC);
    // Places every point from n values; with autoRange the range is first
    // widened from fixed start values (see README) over the data.
    virtual void Scale(const int* data, bool autoRange);
    virtual void Scale(const double* data, bool autoRange);
    // The scales from the rectangle, the point count and the range. An empty
    // graph or an empty range gives a scale of 0 on that axis.
    virtual void Scale();

    void SetBkColor(COLORREF color) { m_bkColor = color; }
    void SetEraseBk(bool erase) { m_eraseBk = erase; }
    void SetDrawMinMax(bool draw) { m_drawMinMax = draw; }
    void SetViewVertically() { m_vertical = true; }
    void SetViewHorizontally() { m_vertical = false; }

    void Create(const CRect& rect);
    // A null data pointer only sets the rectangle.
    void Create(int n, const CRect& rect, const double* data);
    void Create(int n, const CRect& rect, const int* data);

    // n values (a null pointer resizes only); n below 0 counts as 0.
    void SetData(const double* data, int n, bool autoRange);
    void SetData(const int* data, int n, bool autoRange);
    // One point with the current scales; an index outside 0..n-1 is ignored.
    void SetData(int index, int value);
    void SetData(int index, double value);

    // With rescale and points: new scales (unless the range is empty), the
    // points spread again along the index axis, and each point keeps its
    // distance from the rectangle's top (left when vertical) edge.
    void SetDrawingRect(const CRect& rect, bool rescale);
    // Equal ends print a message on standard output and change nothing.
    void SetRange(double min, double max);
    void SetRange(int min, int max);

    int GetSize() const { return static_cast<int>(m_points.size()); }
    // (0, 0) for an index outside 0..n-1.
    CPoint GetPoint(int index) const;
    const CRect& GetDrawingRect() const { return m_rect; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }

protected:
    void Resize(int n);
    // The pixel offset of a product: truncated toward zero and held within
    // +-32767, so values far outside the range (or not numbers) still give a
    // defined point the rasteriser can reach quickly.
    static int ToPixel(double product);
    // The row of the value 0: trunc(max * yScale) + top.
    int ZeroRow() const;

    std::vector<CPoint> m_points;
    CRect m_rect;
    double m_min = 0.0;
    double m_max = 0.0;
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    COLORREF m_bkColor = 0xFFFFFF;
    bool m_eraseBk = true;
    bool m_drawMinMax = false;
    bool m_vertical = false;
};
