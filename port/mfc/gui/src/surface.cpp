#include "surface.h"

#include <algorithm>

namespace qn::gdi {

Surface::Surface(int w, int h, bool m, std::uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), mono(m),
      px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill)
{
}

void Surface::Resize(int w, int h, std::uint32_t fill)
{
    std::lock_guard g(lock);
    w = std::max(w, 0);
    h = std::max(h, 0);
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
