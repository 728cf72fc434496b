// The screen area `rect` (screen coordinates) as a new packed 24-bit DIB in
// a global block the caller owns (CDib::Create(HDIB) takes it), or 0 when
// there is no screen, no GUI application or the area is empty. Any thread:
// off the GUI thread the grab runs there and the call waits for it (at most
// two seconds, then 0).
#pragma once

#include "qnbase/dib.h"

AFX_EXT_CLASS HDIB CopyScreenToDIB(LPRECT rect);
