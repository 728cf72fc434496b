// Frames of random pixels, and a pixel-exact comparison, for the tests that
// run a node or processor on a frame and hold the result against a
// reference made from a copy.
#pragma once

#include "qnbase.h"

#include <random>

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
