// Variable-length code tables of MPEG-1/MPEG-2 video, built once from the
// code lists of the standards into lookup tables indexed by the next bits.
// The tables are immutable after construction and safe to share between threads.
#pragma once

#include <cstdint>

namespace mpeg {

// macroblock_type flags
enum : int {
    kMbQuant = 1,
    kMbForward = 2,
    kMbBackward = 4,
    kMbPattern = 8,
    kMbIntra = 16,
};

// Special values of the macroblock address increment table.
enum : int { kMbaEscape = -1, kMbaStuffing = -2 };

struct VlcEntry {
    int16_t value;
    uint8_t len;  // 0: not a valid code
};

// One DCT coefficient code, sign bit excluded.
struct DctEntry {
    uint8_t run;
    uint8_t level;
    uint8_t len;
    uint8_t kind;  // kDct*
};
enum : uint8_t { kDctCoeff = 0, kDctEob = 1, kDctEscape = 2, kDctInvalid = 3, kDctLong = 4 };

// A DCT coefficient table: codes up to 12 bits in `shortCodes` (indexed by
// the next 12 bits, so that all but the rarest codes take one look-up);
// longer ones all begin with eight zeros and sit in `longCodes`, indexed by
// the 9 bits after the first seven zeros.
struct DctTable {
    static constexpr int kShortBits = 12;
    DctEntry shortCodes[1 << kShortBits];
    DctEntry longCodes[1 << 9];
};

struct VlcTables {
    VlcEntry mba[1 << 11];
    VlcEntry mbTypeI[1 << 2];
    VlcEntry mbTypeP[1 << 6];
    VlcEntry mbTypeB[1 << 6];
    VlcEntry mbTypeD[1 << 1];
    VlcEntry cbp[1 << 9];
    VlcEntry motion[1 << 10];  // magnitude; a sign bit follows a non-zero code
    VlcEntry dmv[1 << 2];
    VlcEntry dcLuma[1 << 9];
    VlcEntry dcChroma[1 << 10];
    DctTable dct0;  // table zero (B.14), subsequent-coefficient form
    DctTable dct1;  // table one (B.15)
};

const VlcTables& Vlc();

// Scan orders: position in the bitstream -> raster index in the 8x8 block.
extern const uint8_t kZigZag[64];
extern const uint8_t kAlternateScan[64];
extern const uint8_t kDefaultIntraMatrix[64];  // raster order
extern const uint8_t kNonLinearQuantiserScale[32];

}  // namespace mpeg
