// The screen area `rect` (screen coordinates) as a new packed 24-bit DIB in
// a global block the caller owns (CDib::Create(HDIB) takes it), or 0 when
// there is no screen, no GUI application or the area is empty. Any thread:
// on an X screen the calling thread copies through a connection of its own;
// otherwise, off the GUI thread, the grab runs there and the call waits for
// it (at most two seconds, then 0).
#pragma once

#include "qnbase/dib.h"

AFX_EXT_CLASS HDIB CopyScreenToDIB(LPRECT rect);

// The copy's row conversion, open to its tests: `pixels` pixels of blue,
// green, red, unused bytes to as many blue, green, red triples, nothing
// written past them. The SSSE3 and AVX2 forms give the plain form's bytes;
// BgrxToBgr picks the form the CPU runs. The streamed forms give the same
// bytes stored past the cache, for frames far larger than it.
namespace qnscreencopy {
AFX_EXT_CLASS void BgrxToBgrPlain(const BYTE* in, BYTE* out, int pixels);
AFX_EXT_CLASS void BgrxToBgrSsse3(const BYTE* in, BYTE* out, int pixels);
AFX_EXT_CLASS void BgrxToBgrAvx2(const BYTE* in, BYTE* out, int pixels);
AFX_EXT_CLASS void BgrxToBgrStreamedAvx2(const BYTE* in, BYTE* out, int pixels);
AFX_EXT_CLASS void BgrxToBgrStreamedAvx512(const BYTE* in, BYTE* out, int pixels);
AFX_EXT_CLASS bool HasSsse3();
AFX_EXT_CLASS bool HasAvx2();
AFX_EXT_CLASS void BgrxToBgr(const BYTE* in, BYTE* out, int pixels);
AFX_EXT_CLASS void BgrxToBgrStreamed(const BYTE* in, BYTE* out, int pixels);
} // namespace qnscreencopy
