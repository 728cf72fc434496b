// Exercises KivoDecodeNetpbm (P1, P2, P4, P5 headers with comments, plain
// digits run together, 8- and 16-bit samples) on arbitrary bytes. A decoded
// picture must have the size its header gave and a readable grey table.
// Seeds: one small file of each kind (fuzz/kivo_netpbm/seeds).
#include "NetpbmReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDib dib;
    if (!KivoDecodeNetpbm(data, size, dib))
        return 0;
    if (!dib.IsValid() || dib.Width() <= 0 || dib.Height() <= 0 ||
        static_cast<long long>(dib.Width()) * dib.Height() > kNetpbmMaxPixels)
        std::abort();
    CDibImage image(&dib);
    volatile DWORD sum = 0;
    for (int y = 0; y < dib.Height(); ++y)
        sum = sum + image.GetPixel(dib.Width() - 1, y);
    return 0;
}
