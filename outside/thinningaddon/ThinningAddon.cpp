// ThinningAddon: Zhang-Suen thinning of an image's bright shapes.
#include "ThinningAddon.h"

#include "qnbase.h"
#include "qnbase/stdioedit.h"

#include <cstdio>
#include <vector>

namespace {

bool HasPixels(CDibImage* image)
{
    return image != NULL && image->GetDib() != NULL && image->GetDib()->m_lpbi != NULL && image->Width() > 0 &&
           image->Height() > 0;
}

// One sub-pass over the inner pixels: every shape pixel that the pass's
// conditions allow is marked against the picture as it was when the pass
// began, then all marks are cleared together. True when one was cleared.
bool SubPass(std::vector<unsigned char>& shape, std::vector<size_t>& marks, int w, int h, bool first)
{
    marks.clear();
    for (int y = 1; y < h - 1; ++y) {
        const unsigned char* up = &shape[static_cast<size_t>(y - 1) * w];
        const unsigned char* row = up + w;
        const unsigned char* down = row + w;
        for (int x = 1; x < w - 1; ++x) {
            if (!row[x])
                continue;
            // Neighbours clockwise from north.
            const int p2 = up[x], p3 = up[x + 1], p4 = row[x + 1], p5 = down[x + 1];
            const int p6 = down[x], p7 = down[x - 1], p8 = row[x - 1], p9 = up[x - 1];
            const int neighbours = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
            if (neighbours < 2 || neighbours > 6)
                continue;
            const int rises = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7) + (!p7 && p8) +
                              (!p8 && p9) + (!p9 && p2);
            if (rises != 1)
                continue;
            const bool open = first ? (!(p2 && p4 && p6) && !(p4 && p6 && p8)) : (!(p2 && p4 && p8) && !(p2 && p6 && p8));
            if (open)
                marks.push_back(static_cast<size_t>(y) * w + x);
        }
    }
    for (size_t i : marks)
        shape[i] = 0;
    return !marks.empty();
}

} // namespace

QN_THINNING_EXPORT int Skeleton(CDibImage* image, CStdioEdit* console)
{
    if (!HasPixels(image)) {
        if (console != NULL)
            console->Puts("Skeleton: the image has no pixels\n");
        return 0;
    }
    const int w = image->Width(), h = image->Height();
    std::vector<unsigned char> shape(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shape[static_cast<size_t>(y) * w + x] = image->GetGrayPixel(x, y) >= 128;
    std::vector<size_t> marks;
    for (;;) {
        const bool first = SubPass(shape, marks, w, h, true);
        const bool second = SubPass(shape, marks, w, h, false);
        if (!first && !second)
            break;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetGrayPixel(x, y, shape[static_cast<size_t>(y) * w + x] ? 255 : 0);
    return 1;
}
