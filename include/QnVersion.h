// The table of version numbers. It lives in QnCommonDlg (the about box shows
// it) and reaches QnCore's users through QnCore's public link.
//
// Threads: any thread.
#pragma once

#include "qnmfcgui.h"

// Version words by index 0..4; any other index writes a line to standard
// error and gives 0.
AFX_EXT_CLASS int GQnGetVersion(int index);
