/*
 * Puts rectangles in order and builds their intersection and union, where an empty rectangle
 * contributes nothing.
 */
#include "qnmfc/geometry.h"

#include <algorithm>
#include <utility>

void CRect::NormalizeRect()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

BOOL CRect::IntersectRect(LPCRECT a, LPCRECT b)
{
    // Copies are taken first, so a or b may point at this rectangle.
    const CRect ra(a);
    const CRect rb(b);
    const CRect r(std::max(ra.left, rb.left), std::max(ra.top, rb.top), std::min(ra.right, rb.right),
                  std::min(ra.bottom, rb.bottom));
    // Rectangles that only touch have an empty overlap: (0,0,10,10) and (10,0,20,10) give left 10
    // and right 10, so the result is emptied and FALSE is returned.
    if (ra.IsRectEmpty() || rb.IsRectEmpty() || r.IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    *this = r;
    return TRUE;
}

BOOL CRect::UnionRect(LPCRECT a, LPCRECT b)
{
    const CRect ra(a);
    const CRect rb(b);
    if (ra.IsRectEmpty() && rb.IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    // An empty input is skipped, so its corner does not stretch the union.
    if (ra.IsRectEmpty()) {
        *this = rb;
    } else if (rb.IsRectEmpty()) {
        *this = ra;
    } else {
        SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
                std::max(ra.bottom, rb.bottom));
    }
    return TRUE;
}
