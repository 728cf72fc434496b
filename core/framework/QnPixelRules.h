// The pixel rules that the built-in image processors and the built-in SIp
// functions share: one implementation of each, over a qnbase CDibImage.
// Settings come in as arguments, read once by the caller.
#pragma once

#include "qnbase.h"

// Every channel below t becomes 0, the others 255.
void QnRuleThreshold(CDibImage& image, int t);
// Every pixel its grey level (qnbase's weights).
void QnRuleGrayScale(CDibImage& image);
// 0xFFFFFF minus every pixel.
void QnRuleNegation(CDibImage& image);
// nx x ny pixels of the process-wide generator's colours, where nx and ny
// are width and height x percent / 100.
void QnRuleAddNoise(CDibImage& image, int percent);
// The top h / 2 rows take the bottom rows, mirrored (row 0 takes row h - 1).
void QnRuleVerticalMirror(CDibImage& image);
// The left w / 2 columns take the right ones, mirrored.
void QnRuleHorizontalMirror(CDibImage& image);
