/*
 * A connection from one node's output pin to another node's input pin, registered on both pins so
 * each node can find its link. Link copies both ends and points each pin at this link, and the
 * destructor clears those pins again. The link draws itself as a cubic Bezier between the two pin
 * rectangles and answers clicks by testing the point against that same curve, flattened. Node
 * identity is checked by comparing id numbers.
 */
#include "QnCadLink.h"

#include "QnCadProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The id stays -1 until the pipeline assigns one.
CQnCadLink::CQnCadLink() : m_idNumber(-1), m_color(0x0080A000) {}

CQnCadLink::~CQnCadLink()
{
    // Clears each pin's pointer, so no node is left holding a deleted link; the nodes must still
    // exist when a link is destroyed.
    for (SQnCadLinkInfo* end : {&m_source, &m_destination})
        if (end->m_pProcessor != NULL)
            end->m_pProcessor->SetPinLinkQueue(end->m_pinType, end->m_pinNumber, NULL);
}

void CQnCadLink::Link(SQnCadLinkInfo* source, SQnCadLinkInfo* destination)
{
    // Both ends are copied, so the caller's structs can be temporaries, as the locals in the
    // pipeline's loading are.
    m_source = *source;
    m_destination = *destination;
    for (SQnCadLinkInfo* end : {&m_source, &m_destination})
        if (end->m_pProcessor != NULL)
            end->m_pProcessor->SetPinLinkQueue(end->m_pinType, end->m_pinNumber, this);
}

SQnCadLinkInfo* CQnCadLink::Source() { return &m_source; }

SQnCadLinkInfo* CQnCadLink::Destination() { return &m_destination; }

int& CQnCadLink::IdNumber() { return m_idNumber; }

void CQnCadLink::SetColor(COLORREF color) { m_color = color; }

COLORREF CQnCadLink::GetColor() const { return m_color; }

bool CQnCadLink::IsLinkOf(CQnCadProcessor* processor) { return IsOutputFrom(processor) || IsInputTo(processor); }

bool CQnCadLink::IsOutputFrom(CQnCadProcessor* processor)
{
    // Needs a source end with a node set; the comparison is by id, not pointer.
    return m_source.m_pProcessor->IdNumber() == processor->IdNumber();
}

bool CQnCadLink::IsInputTo(CQnCadProcessor* processor)
{
    return m_destination.m_pProcessor->IdNumber() == processor->IdNumber();
}

CRect* CQnCadLink::EndRect(SQnCadLinkInfo& end) { return &end.m_pProcessor->PinRect(end.m_pinType, end.m_pinNumber); }

// The curve the canvas shows: from the output end's right edge to the input
// end's left edge (whichever end is the source), leaving and entering
// horizontally when it runs left to right, vertically otherwise.
bool CQnCadLink::Curve(POINT curve[4])
{
    if (m_source.m_pProcessor == NULL || m_destination.m_pProcessor == NULL)
        return false;
    const CRect sourceRect = *EndRect(m_source);
    const CRect destinationRect = *EndRect(m_destination);
    int x1, y1, x2, y2;
    if (m_source.m_pinType == eOutputPin) {
        x1 = sourceRect.right;
        y1 = sourceRect.CenterPoint().y;
        x2 = destinationRect.left;
        y2 = destinationRect.CenterPoint().y;
    } else {
        x1 = destinationRect.left;
        y1 = destinationRect.CenterPoint().y;
        x2 = sourceRect.right;
        y2 = sourceRect.CenterPoint().y;
    }
    // From (10,50) to (110,20): dxh is 50, dyh is 15, midX is 60 and midY is 35. Since 10 < 110,
    // the control points are (60,50) and (60,20), so the curve leaves and enters horizontally.
    const int dxh = std::abs(x1 - x2) / 2;
    const int dyh = std::abs(y1 - y2) / 2;
    const int midX = std::min(x1, x2) + dxh;
    const int midY = std::min(y1, y2) + dyh;
    curve[0] = {x1, y1};
    curve[3] = {x2, y2};
    if (x1 < x2) {
        curve[1] = {midX, y1};
        curve[2] = {midX, y2};
    } else {
        // When the output lies right of the input, the control points share midY and the curve
        // leaves and enters vertically.
        curve[1] = {x1, midY};
        curve[2] = {x2, midY};
    }
    return true;
}

// A click picks the link where it lies on the drawn curve: the same control
// points, flattened far finer than a pixel, with a few pixels' tolerance on
// either side so a one-pixel line can still be hit by hand.
SQnPointQuery* CQnCadLink::QueryPoint(CPoint& point)
{
    constexpr double kTolerance = 3.0;
    // Reset first, so a miss or a link with an unset end returns a query that is not a hit.
    m_pointQuery.InvalidIt();
    POINT c[4];
    if (!Curve(c))
        return &m_pointQuery;

    const double px = point.x;
    const double py = point.y;
    const double hull = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y) + std::hypot(c[2].x - c[1].x, c[2].y - c[1].y) +
                        std::hypot(c[3].x - c[2].x, c[3].y - c[2].y);
    // Segment count follows the control polygon's length, from 1 up to 4096: a 300-pixel polygon
    // gives 300 segments, each no longer than about a pixel.
    const int steps = static_cast<int>(std::clamp(hull, 1.0, 4096.0));
    auto at = [&c](double t, double& x, double& y) {
        const double u = 1 - t;
        // The cubic Bezier for the same four points PolyBezier draws in DrawSelf.
        x = u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x;
        y = u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y;
    };
    double ax = c[0].x;
    double ay = c[0].y;
    bool hit = false;
    for (int k = 1; k <= steps && !hit; ++k) {
        double bx, by;
        at(static_cast<double>(k) / steps, bx, by);
        const double dx = bx - ax;
        const double dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        // The click is projected onto each chord and clamped to its ends; a zero-length chord is
        // measured from its start point.
        const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        const double ex = ax + t * dx - px;
        const double ey = ay + t * dy - py;
        // Comparing squared distances avoids a square root per segment; the loop stops at the
        // first chord within 3 pixels.
        hit = ex * ex + ey * ey <= kTolerance * kTolerance;
        ax = bx;
        ay = by;
    }
    if (hit) {
        m_pointQuery.m_bHit = true;
        m_pointQuery.m_area = eLink;
        m_pointQuery.m_pLink = this;
    }
    return &m_pointQuery;
}

void CQnCadLink::DrawSelf(CDC* pDC)
{
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, m_color);
    CPen* oldPen = pDC->SelectObject(&pen);
    POINT curve[4];
    if (Curve(curve))
        pDC->PolyBezier(curve, 4);
    // The previous pen goes back into the DC before the local pen is destroyed at the end of the
    // scope.
    pDC->SelectObject(oldPen);
}

void CQnCadLink::ShowPropertiesDialog() {}
