// A memory DC over a 32-bit bitmap, filled with a colour no graph uses, so a
// test sees exactly which pixels a graph touched.
#pragma once

#include "qnmfcgui.h"

#include <string>

constexpr COLORREF kUntouched = 0x00808080;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kBlue = 0x00FF0000;

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    CDC* dc() { return &m_dc; }
    COLORREF At(int x, int y) const { return m_dc.GetPixel(x, y); }
    // Pixels of colour c in [x0, x1) x [y0, y1).
    int Count(COLORREF c, int x0, int y0, int x1, int y1) const;
    int Count(COLORREF c) const { return Count(c, 0, 0, m_width, m_height); }

private:
    int m_width;
    int m_height;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_pOld = nullptr;
};

// What a draw left of the context's state: every graph must give it back.
struct DcState {
    explicit DcState(CDC* dc);
    bool operator==(const DcState&) const = default;
    HGDIOBJ pen;
    HGDIOBJ brush;
    HGDIOBJ font;
    int bkMode;
    COLORREF textColor;
    COLORREF bkColor;
};
