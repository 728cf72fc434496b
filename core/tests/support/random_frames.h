// Frames of random pixels, and a pixel-exact comparison, for the tests that
// run a node or processor on a frame and hold the result against a
// reference made from a copy.
#pragma once

#include "qnbase.h"

#include <cstring>
#include <random>
#include <vector>

// A new w x h 24-bit frame of random pixels; the same seed gives the same
// pixels. The caller owns it.
inline CDib* RandomFrame(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    CDib* frame = new CDib;
    frame->Create24Bits(w, h);
    CDibImage image(frame);
    for (int i = 0; i < w * h; ++i)
        image.SetPixel(i, random() & 0xFFFFFF);
    return frame;
}

// Same size and the same value in every pixel.
inline bool SamePixels(CDib* a, CDib* b) {
    CDibImage ia(a), ib(b);
    if (ia.Width() != ib.Width() || ia.Height() != ib.Height())
        return false;
    for (int i = 0; i < ia.GetPixelCount(); ++i)
        if (ia.GetPixel(i) != ib.GetPixel(i))
            return false;
    return true;
}

// A new w x h frame of `bits` per pixel (8, 16, 24 or 32), stored top-down
// or bottom-up, every pixel byte random (on 32-bit frames the fourth bytes
// too, and on 8-bit frames a random table of 256 colours). The caller owns
// it.
inline CDib* RandomLayoutFrame(int bits, bool topDown, int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = topDown ? -h : h;
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    header.biCompression = BI_RGB;
    header.biClrUsed = bits == 8 ? 256 : 0;
    std::memcpy(info.data(), &header, sizeof header);
    for (std::size_t i = sizeof header; i < info.size(); ++i)
        info[i] = BYTE(random());
    const std::size_t used = std::size_t(w) * bits / 8, rowBytes = (used + 3) / 4 * 4;
    std::vector<BYTE> pixels(rowBytes * std::size_t(h));
    for (std::size_t y = 0; y < std::size_t(h); ++y)
        for (std::size_t k = 0; k < used; ++k)
            pixels[y * rowBytes + k] = BYTE(random());
    CDib* frame = new CDib;
    frame->Create(*reinterpret_cast<const BITMAPINFO*>(info.data()), pixels.data());
    return frame;
}

// The whole packed image, header, table and rows, for comparing frames byte
// for byte.
inline std::vector<BYTE> PackedBytesOf(CDib* frame) {
    const BITMAPINFOHEADER* h = frame->m_lpbi;
    const std::size_t table = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << h->biBitCount) * 4 : 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(h);
    return std::vector<BYTE>(p, p + h->biSize + table + h->biSizeImage);
}
