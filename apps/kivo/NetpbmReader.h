// Reader of the grey netpbm files Kivo accepts as samples: P1 and P4
// (bitmaps, 1 is black) and P2 and P5 (grey maps, maxval up to 65535).
// Every read is bounds-checked; a damaged file fails and leaves the image
// untouched. Pictures come out as 8-bit CDibs with a linear grey table.
#pragma once

#include "qnbase.h"

#include <cstddef>

// At most this many pixels (and 65535 a side), checked before allocating.
constexpr long long kNetpbmMaxPixels = 1LL << 26;

BOOL KivoDecodeNetpbm(const unsigned char* data, std::size_t size, CDib& dib);
// Reads the whole file (at most 512 MiB) and decodes it.
BOOL KivoLoadNetpbm(LPCSTR path, CDib& dib);
// True when `data` starts like a P1, P2, P4 or P5 file.
bool KivoIsNetpbm(const unsigned char* data, std::size_t size);
