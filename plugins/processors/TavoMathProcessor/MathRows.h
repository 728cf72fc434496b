// The math nodes' row kernels. Each gives the bytes of the per-pixel rule
// (CDibImage::GetPixel and SetPixel over the whole frame); in place, only
// channel bytes are written, so the fourth byte of a 32-bit pixel stays.
// Each runs in an AVX2 form on a processor that has it and QN_NO_AVX2 is not
// set in the environment, in a plain form otherwise.
#pragma once

#include "MathRules.h"
#include "qnbase.h"

#include <cstddef>
#include <cstdint>

namespace qnmath {

// out[i] = Rule::Byte(a[i], b[i]) for i < n. Instantiated for the fourteen
// two-input rules.
template <class Rule>
void CombineBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n);

// Every channel byte to 255 minus itself.
void InvertRows(const CDibImage::SRows& rows);
// The largest value of each channel, red, green, blue.
void ChannelMaxima(const CDibImage::SRows& rows, int maximum[3]);
// Every channel byte to 1 where it equals its channel's maximum and that
// maximum is not 0, to 0 elsewhere.
void MarkMaxima(const CDibImage::SRows& rows, const int maximum[3]);

} // namespace qnmath
