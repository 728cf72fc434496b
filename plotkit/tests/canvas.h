// A memory DC over a 32-bit bitmap, filled with a colour no graph uses, so a
// test sees exactly which pixels a graph touched.
#pragma once

#include "memory_canvas.h"
#include "qnmfcgui.h"

#include <string>

constexpr COLORREF kUntouched = 0x00808080;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kBlue = 0x00FF0000;

class Canvas : public qntest::MemoryCanvas {
public:
    Canvas(int width, int height) : MemoryCanvas(width, height, kUntouched) {}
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
