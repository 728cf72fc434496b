// The colour node's row kernel: the bytes of its per-pixel rule
// (CDibImage::GetPixel, SetPixel(i, 0) on a match), in an AVX2 form on a
// processor that has it and QN_NO_AVX2 is not set in the environment, in a
// plain form otherwise. Only channel bytes are written.
#pragma once

#include "qnbase.h"

// Pixels exactly of colour (0x00BBGGRR) turn black.
void BlackenColourRows(const CDibImage::SRows& rows, DWORD colour);
