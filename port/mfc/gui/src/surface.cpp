/*
 * Creates and resizes pixel surfaces, keeping each within kMaxSurfacePixels. Fit first clamps
 * negative sizes to 0. If the area is still too large, it keeps the width and cuts the height, or,
 * for a width over the limit on its own, gives a single row of the maximum width. Resize copies
 * the overlapping rectangle row by row into a new buffer while holding the surface lock.
 */
#include "surface.h"

#include <algorithm>

namespace qn::gdi {

namespace {

void Fit(int& w, int& h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (SurfaceFits(w, h))
        return;
    if (w > kMaxSurfacePixels) {
        w = static_cast<int>(kMaxSurfacePixels);
        h = 1;
    } else {
        // Example: 40000 x 10000 is too large, so h = 2^28 / 40000 = 6710.
        h = static_cast<int>(kMaxSurfacePixels / w);
    }
}

// The constructor's initializer list needs width and height separately, so Fit runs once for each.
int FitWidth(int w, int h)
{
    Fit(w, h);
    return w;
}
int FitHeight(int w, int h)
{
    Fit(w, h);
    return h;
}

} // namespace

Surface::Surface(int w, int h, bool m, std::uint32_t fill)
    : width(FitWidth(w, h)), height(FitHeight(w, h)), mono(m),
      px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill)
{
}

void Surface::Resize(int w, int h, std::uint32_t fill)
{
    std::lock_guard g(lock);
    Fit(w, h);
    // When the fitted size is unchanged, nothing is done and `fill` is ignored.
    if (w == width && h == height)
        return;
    std::vector<std::uint32_t> n(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
    const int cw = std::min(w, width), ch = std::min(h, height);
    for (int y = 0; y < ch; ++y)
        std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(y) * width, cw,
                    n.begin() + static_cast<std::ptrdiff_t>(y) * w);
    px.swap(n);
    width = w;
    height = h;
}

} // namespace qn::gdi
