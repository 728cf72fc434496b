// CColorMapGraph: a row (or column) of n values shown as n cells whose
// colour encodes each value, from pure blue (0xFF0000) for the smallest to
// black for the largest through a 256-entry table.
//
// Contract: a plain value object, used by one thread at a time. The cell
// layout stays valid until the rectangle or n changes; SetDataSize does not
// lay the cells out again, so callers follow it with SetDrawingRect. Values
// outside the range are shown in the colour of the nearer end; the largest
// value of a non-empty range is always black (index 255).
#pragma once

#include "qnmfcgui.h"

#include <vector>

class AFX_EXT_CLASS CColorMapGraph {
public:
    CColorMapGraph();
    explicit CColorMapGraph(int n);

    // The colour table, n entries; with values, copies n of them and scales
    // them with automatic range. Returns true.
    bool Create(int n, const double* values);
    // Resizes the values, cells and indexes (new values 0.0).
    void SetDataSize(int n);
    // An index outside 0..n-1 is ignored.
    void SetData(int index, double value);
    // Stores the range and recomputes every colour index from it.
    void SetRange(double min, double max);
    // horizontal 1: cells side by side; otherwise stacked from the top.
    void SetDrawingRect(const CRect& rect, int horizontal);
    void SetDrawAsRect() { m_drawAsRect = 1; }
    void SetDrawAsEllipse() { m_drawAsRect = 0; }
    // Each cell in its colour, outlined with the context's current pen; the
    // context's brush is selected again at the end.
    void Draw(CDC* pDC);

    int GetSize() const { return static_cast<int>(m_values.size()); }
    // The table colour of value index (0 outside 0..n-1).
    COLORREF GetColor(int index) const;
    // An empty rectangle outside 0..n-1.
    CRect GetCell(int index) const;
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }

protected:
    void ScaleData(int autoRange);
    void ScaleRect(int horizontal);
    void SetupColorTable();
    // trunc((value - min) * factor), held within 0..255.
    int ColorIndex(double value) const;

    int m_drawAsRect = 1;
    CRect m_rect{0, 0, 100, 100};
    std::vector<double> m_values;
    std::vector<CRect> m_cells;
    std::vector<int> m_indexes;
    COLORREF m_colorTable[256] = {};
    double m_min = 0.0;
    double m_max = 0.0;
    double m_factor = 0.0;
    double m_cellWidth = 0.0;
    double m_cellHeight = 0.0;
};
