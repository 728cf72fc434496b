// Umbrella header of the GUI half of our MFC-shaped layer: include this, not
// the topic headers.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"
#include "qnmfcgui/gditypes.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/cmdtarget.h"
#include "qnmfcgui/gdiobj.h"
#include "qnmfcgui/dc.h"
#include "qnmfcgui/wnd.h"
#include "qnmfcgui/winthread.h"
#include "qnmfcgui/imagelist.h"
#include "qnmfcgui/msgbox.h"
#include "qnmfcgui/resource.h"
#include "qnmfcgui/ctltypes.h"
#include "qnmfcgui/controls.h"
#include "qnmfcgui/commctrl.h"
#include "qnmfcgui/dialog.h"
#include "qnmfcgui/commdlg.h"
