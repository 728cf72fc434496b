/*
 * Implements the shared paint helpers. Each scope object creates one GDI object, selects it into
 * the device context and selects the previous one back in its destructor. Declared as locals, the
 * scopes therefore restore the context in reverse order when a draw returns. The shape helpers
 * hand CPoint vectors straight to GDI.
 */
#include "GraphPaint.h"

#include <cstring>

namespace plotkit {

static_assert(sizeof(CPoint) == sizeof(POINT), "CPoint arrays are passed to GDI as POINT arrays");

CTextScope::CTextScope(CDC* pDC, COLORREF textColor) : m_pDC(pDC) {
    // An empty face name lets the layer choose the system's default face.
    m_font.CreatePointFont(80, "");
    m_pOldFont = pDC->SelectObject(&m_font);
    m_oldBkMode = pDC->SetBkMode(TRANSPARENT);
    m_oldTextColor = pDC->SetTextColor(textColor);
}

// The body runs before m_font is destroyed, so the font is deselected before its GDI object is
// deleted.
CTextScope::~CTextScope() {
    m_pDC->SetTextColor(m_oldTextColor);
    m_pDC->SetBkMode(m_oldBkMode);
    m_pDC->SelectObject(m_pOldFont);
}

CPenScope::CPenScope(CDC* pDC, int style, COLORREF color) : m_pDC(pDC) {
    m_pen.CreatePen(style, 1, color);
    m_pOldPen = pDC->SelectObject(&m_pen);
}

CPenScope::~CPenScope() {
    m_pDC->SelectObject(m_pOldPen);
}

CBrushScope::CBrushScope(CDC* pDC, COLORREF color) : m_pDC(pDC) {
    m_brush.CreateSolidBrush(color);
    m_pOldBrush = pDC->SelectObject(&m_brush);
}

CBrushScope::~CBrushScope() {
    m_pDC->SelectObject(m_pOldBrush);
}

void PrintText(CDC* pDC, int x, int y, const char* text) {
    pDC->TextOut(x, y, text, static_cast<int>(std::strlen(text)));
}

void DrawBars(CDC* pDC, const std::vector<CPoint>& points, int zeroRow) {
    for (const CPoint& p : points) {
        pDC->MoveTo(p.x, zeroRow);
        // LineTo leaves out its end pixel, so a bar stops one row short of its point and a point
        // on the zero row draws nothing.
        pDC->LineTo(p);
    }
}

void BuildArea(const std::vector<CPoint>& points, int left, int zeroRow,
               std::vector<CPoint>& polygon) {
    polygon.clear();
    polygon.reserve(points.size() + 2);
    polygon.emplace_back(left, zeroRow);
    polygon.insert(polygon.end(), points.begin(), points.end());
    polygon.emplace_back(points.back().x, zeroRow);
}

void DrawPolyline(CDC* pDC, const std::vector<CPoint>& points) {
    pDC->Polyline(points.data(), static_cast<int>(points.size()));
}

void DrawPolygon(CDC* pDC, const std::vector<CPoint>& points) {
    pDC->Polygon(points.data(), static_cast<int>(points.size()));
}

} // namespace plotkit
