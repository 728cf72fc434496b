// A pixel surface: what a window, a bitmap or the screen DC draws into.
// Private to the layer. Thread-safe: every access holds `lock`.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace qn::gdi {

// Pixels are 0xffRRGGBB so the GUI thread can show them without a copy.
inline std::uint32_t ToPixel(std::uint32_t colorref)
{
    return 0xff000000u | ((colorref & 0xffu) << 16) | (colorref & 0xff00u) | ((colorref >> 16) & 0xffu);
}
inline std::uint32_t ToColorRef(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xffu) | (pixel & 0xff00u) | ((pixel & 0xffu) << 16);
}

// The most pixels one surface holds (a gibibyte of them). A window asked to
// be larger is refused when it is made; a surface asked to grow beyond it
// (a resize) is cut down to fit, its width first kept.
constexpr long long kMaxSurfacePixels = 1LL << 28;
inline bool SurfaceFits(long long width, long long height)
{
    return width >= 0 && height >= 0 && width * height <= kMaxSurfacePixels;
}

class Surface {
public:
    Surface(int width, int height, bool mono = false, std::uint32_t fill = 0xff000000u);

    // Keeps the overlapping pixels; new area is `fill`.
    void Resize(int width, int height, std::uint32_t fill);

    // Called after a DC changed pixels (the window asks its GUI thread to
    // show them; requests are coalesced there). Set by the owner before any
    // DC exists and never changed afterwards.
    void SetChangedHook(std::function<void()> hook) { changed_ = std::move(hook); }
    void NotifyChanged()
    {
        if (changed_)
            changed_();
    }

    mutable std::recursive_mutex lock;
    // Guarded by lock.
    int width;
    int height;
    bool mono; // monochrome bitmap: pixels only ever black or white
    std::vector<std::uint32_t> px;

private:
    std::function<void()> changed_;
};

} // namespace qn::gdi
