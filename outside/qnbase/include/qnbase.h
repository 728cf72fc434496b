// Umbrella header of qnbase, the image and utility library every deliverable
// links. The image core (library qnbase) never needs Qt; the drawing and
// window helpers (library qnbasegui) join when the GUI layer is reachable.
#pragma once

#include "qnbase/dib.h"
#include "qnbase/dibdecoder.h"
#include "qnbase/dibimage.h"
#include "qnbase/dll.h"
#include "qnbase/rgbimage.h"

#if __has_include("qnmfcgui.h")
#include "qnbase/console.h"
#include "qnbase/dibdc.h"
#include "qnbase/dibimagepainter.h"
#include "qnbase/dirselector.h"
#include "qnbase/memorydc.h"
#include "qnbase/resizabledlgbar.h"
#include "qnbase/screencopy.h"
#include "qnbase/stdioedit.h"
#endif
