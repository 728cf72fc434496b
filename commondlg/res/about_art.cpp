// The about box's pictures, drawn by code (0x00RRGGBB, top row first).
#include "about_art.h"

#include <algorithm>
#include <cmath>

namespace {

DWORD Rgb(int r, int g, int b)
{
    auto c = [](int v) { return static_cast<DWORD>(std::clamp(v, 0, 255)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// A banner: a gradient from a dark to a light shade of one hue, a row of
// rings telling the products apart and a bright rule along the bottom.
void DrawBanner(DWORD* px, int w, int h, int r, int g, int b, int rings)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = static_cast<double>(x) / (w - 1);
            const double shade = 0.35 + 0.65 * t;
            px[y * w + x] = y >= h - 3 ? Rgb(255, 255, 255)
                                       : Rgb(static_cast<int>(r * shade), static_cast<int>(g * shade),
                                             static_cast<int>(b * shade));
        }
    const int radius = (h - 8) / 4;
    for (int i = 0; i < rings; ++i) {
        const double cx = 12 + radius + i * (2.5 * radius), cy = (h - 3) / 2.0;
        for (int y = 0; y < h - 3; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if (d <= radius && d >= radius - 3)
                    px[y * w + x] = Rgb(255, 255, 255);
            }
    }
}

} // namespace

#define QN_BANNER(name, r, g, b, rings) \
    void name(DWORD* px, int w, int h) { DrawBanner(px, w, h, r, g, b, rings); }
QN_BANNER(DrawAboutVantor, 40, 90, 200, 1)
QN_BANNER(DrawAboutQuillonMt, 30, 160, 90, 2)
QN_BANNER(DrawAboutQuillonSt, 30, 150, 150, 3)
QN_BANNER(DrawAboutPipeline, 200, 120, 30, 4)
QN_BANNER(DrawAboutOriel, 170, 50, 160, 5)
QN_BANNER(DrawAboutKivora, 200, 60, 50, 6)
QN_BANNER(DrawAboutCad, 60, 60, 60, 7)
QN_BANNER(DrawAboutNoApp, 128, 128, 128, 0)
#undef QN_BANNER

void DrawAboutEmblem(DWORD* px, int w, int h)
{
    // Three overlapping lenses in the primaries on white.
    const double cy = h / 2.0, radius = h * 0.4;
    const double cxs[] = {w * 0.3, w * 0.5, w * 0.7};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = 255, g = 255, b = 255;
            for (int i = 0; i < 3; ++i)
                if (std::hypot(x + 0.5 - cxs[i], y + 0.5 - cy) < radius) {
                    if (i != 0)
                        r -= 110;
                    if (i != 1)
                        g -= 110;
                    if (i != 2)
                        b -= 110;
                }
            px[y * w + x] = Rgb(r, g, b);
        }
}

void DrawAboutMark(DWORD* px, int w, int h)
{
    // A lighthouse on grey 0x808080, which the about box leaves transparent:
    // a tapering striped tower, a lamp room with a glowing light and a base.
    for (int i = 0; i < w * h; ++i)
        px[i] = kAboutMarkTransparent;
    const double mid = w / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            DWORD& p = px[y * w + x];
            const double dx = std::fabs(x + 0.5 - mid);
            if (y >= 40 && y < h - 12) {
                const double half = 12 + (y - 40) * 0.12;
                if (dx < half)
                    p = ((y - 40) / 14) % 2 ? Rgb(200, 30, 30) : Rgb(250, 250, 250);
            } else if (y >= 18 && y < 40) {
                if (dx < 9)
                    p = Rgb(255, 230, 90);
                else if (dx < 11)
                    p = Rgb(40, 40, 40);
            } else if (y >= 8 && y < 18) {
                if (dx < 15 - (18 - y))
                    p = Rgb(40, 40, 40);
            } else if (y >= h - 12) {
                if (dx < 40)
                    p = Rgb(90, 70, 50);
            }
        }
}
