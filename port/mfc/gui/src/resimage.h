// Decoded resource images for the loaders of bitmaps, icons and cursors.
// Private to the layer. Any thread.
#pragma once

#include "raster.h"
#include "qnmfcgui/resource.h"

namespace qn::gdi {

// The registered image as 0xAARRGGBB pixels, top row first. Bitmaps are
// opaque (alpha 0xff everywhere); icons and cursors carry a one-bit mask:
// alpha 0 where transparent, 0xff elsewhere. False when the image is
// unknown or cannot be decoded. `found` (optional) receives the module
// handle the image was found in.
bool LoadResourceImage(HINSTANCE module, UINT type, UINT id, Image& out, HINSTANCE* found = nullptr);

// The module a lookup should search: the handle itself when it is a
// registered table, else null (an instance handle that is no table, such as
// the application's, means "wherever the resource is").
HINSTANCE LookupModule(HINSTANCE module);

// Grows each time a table is unregistered, so caches of decoded images
// know when a module they were filled from may be gone.
unsigned ResourceGeneration();

} // namespace qn::gdi
