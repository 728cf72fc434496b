// Helpers of the math node tests: frames made here or by ImageMagick, their
// pixels as OpenCV matrices, and one cycle of any math node by its key.
#pragma once

#include "qnbase.h"
#include "support/random_frames.h"

#include <opencv2/core.hpp>

#include <string>

// A picture ImageMagick makes from `source` (for example "rose:" or
// "-seed 3 -size 160x120 plasma:"), as a 24-bit frame; NULL when
// ImageMagick is missing or fails.
CDib* MagickFrame(const std::string& source);
// The frame's pixels as CV_8UC3, channel 0 red, 1 green, 2 blue, read
// through CDibImage::GetPixel.
cv::Mat PixelsOf(CDib* frame);
// An independent copy of a frame.
CDib* CopyOf(CDib* frame);

// One ProcessCode of a new node of class `key`, fed with b only when the
// class has two inputs. The inputs are handed over; returns what output
// slot 0 holds afterwards (the caller owns it) and whether the call
// returned true.
struct SMathCycle {
    CDib* output;
    bool result;
};
SMathCycle RunMath(const char* key, CDib* a, CDib* b = NULL);
bool IsTwoInput(const char* key);
