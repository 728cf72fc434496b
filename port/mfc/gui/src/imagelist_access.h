// The pictures of an image list, for the controls and the drag window.
// Private to the layer; the list's own thread rules apply.
#pragma once

#include "raster.h"
#include "qnmfcgui/imagelist.h"

struct QnImageListAccess {
    // Image `index` with its mask as alpha (0 transparent, 0xff opaque);
    // false for a missing list or index.
    static bool Get(const CImageList* list, int index, qn::gdi::Image& out);
    // Appends an image of the list's size (alpha 0 marks transparent
    // pixels); its index, -1 on failure.
    static int Add(CImageList* list, const qn::gdi::Image& img);
};
