// The pixels behind icon and bitmap handles, for the controls that show
// them. Private to the layer. Any thread.
#pragma once

#include "raster.h"
#include "qnmfcgui/icons.h"

#include <QImage>

#include <memory>

namespace qn::gdi {

// The icon's pixels (0xAARRGGBB, alpha 0 or 0xff); null for a handle that
// is not a live icon. The image stays valid while the caller holds it.
std::shared_ptr<const Image> IconImage(HICON h);
// A copy of a bitmap's pixels (opaque); false for a handle that is not a
// live bitmap.
bool BitmapImage(HBITMAP h, Image& out);
// The image as a Qt image with its mask as alpha.
QImage ToQImage(const Image& img);
// The picture behind an IMAGE_ICON or IMAGE_BITMAP handle; false when the
// handle is not a live one of that type.
bool PictureOf(UINT type, LPARAM handle, Image& out);

} // namespace qn::gdi
