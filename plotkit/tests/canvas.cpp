#include "canvas.h"

Canvas::Canvas(int width, int height) : m_width(width), m_height(height) {
    m_dc.CreateCompatibleDC(nullptr);
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    m_bitmap.CreateCompatibleBitmap(&screen, width, height);
    ::ReleaseDC(nullptr, screen.Detach());
    m_pOld = m_dc.SelectObject(&m_bitmap);
    CBrush fill(kUntouched);
    CRect all(0, 0, width, height);
    m_dc.FillRect(&all, &fill);
}

Canvas::~Canvas() {
    m_dc.SelectObject(m_pOld);
}

int Canvas::Count(COLORREF c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += At(x, y) == c ? 1 : 0;
    return n;
}

DcState::DcState(CDC* dc)
    : pen(dc->GetCurrentPen()->GetSafeHandle()), brush(dc->GetCurrentBrush()->GetSafeHandle()),
      font(dc->GetCurrentFont()->GetSafeHandle()), bkMode(dc->GetBkMode()),
      textColor(dc->GetTextColor()), bkColor(dc->GetBkColor()) {}
