/*
 * Copies one DIB's pixels into another. Without fit the copy is unscaled from the top-left corner
 * and clipped to the smaller size. With fit the source is resampled by nearest neighbour to fill
 * the target, or, with keepAspect, into the largest centred rectangle of the source's proportions.
 * Two 24-bit images take a byte-copy path; any other pair goes through DibPixels Get and Set,
 * which convert between depths.
 */
#include "qnbase/dib.h"

#include "dibpixels.h"

#include <algorithm>
#include <cstring>

using qnbase::detail::DibPixels;

namespace {

// Source coordinate of target pixel d when n source pixels span m target
// pixels: the source pixel under the target pixel's centre.
inline int Nearest(int d, int n, int m)
{
    // Example: n = 4, m = 8 maps target 0 to source 0 and target 7 to (15·4)/16 = 3. The 64-bit
    // products keep large sizes from overflowing.
    return int((2 * std::int64_t(d) + 1) * n / (2 * std::int64_t(m)));
}

} // namespace

BOOL EmbedDib(CDib* into, CDib* from, int fit, int keepAspect)
{
    if (!into || !from || !into->m_lpbi || !from->m_lpbi)
        return FALSE;
    DibPixels dst, src;
    if (!dst.Attach(into->m_lpbi, GlobalSize(into->m_hDib)) ||
        !src.Attach(from->m_lpbi, GlobalSize(from->m_hDib)))
        return FALSE;
    const int sw = src.Width(), sh = src.Height();
    int left = 0, top = 0, w = std::min(sw, dst.Width()), h = std::min(sh, dst.Height());
    if (fit) {
        w = dst.Width();
        h = dst.Height();
        if (keepAspect) {
            // Largest size of the source's proportions inside the target.
            if (std::int64_t(sw) * dst.Height() >= std::int64_t(sh) * dst.Width()) {
                h = std::max(1, int(std::int64_t(sh) * dst.Width() / sw));
            } else {
                w = std::max(1, int(std::int64_t(sw) * dst.Height() / sh));
            }
            left = (dst.Width() - w) / 2;
            top = (dst.Height() - h) / 2;
        }
    }
    const bool rgb24 = src.BitCount() == 24 && dst.BitCount() == 24;
    for (int y = 0; y < h; ++y) {
        const int sy = fit ? Nearest(y, sh, h) : y;
        if (rgb24) {
            const BYTE* in = src.Row(sy);
            BYTE* out = dst.Row(top + y) + 3 * std::size_t(left);
            for (int x = 0; x < w; ++x)
                std::memcpy(out + 3 * std::size_t(x), in + 3 * std::size_t(fit ? Nearest(x, sw, w) : x), 3);
            continue;
        }
        for (int x = 0; x < w; ++x)
            dst.Set(left + x, top + y, src.Get(fit ? Nearest(x, sw, w) : x, sy));
    }
    return TRUE;
}
