// Umbrella header of the non-GUI half of our MFC-shaped layer: include this,
// not the topic headers.
#pragma once

#include "qnmfc/afxdefs.h"
#include "qnmfc/archive.h"
#include "qnmfc/collections.h"
#include "qnmfc/exception.h"
#include "qnmfc/file.h"
#include "qnmfc/geometry.h"
#include "qnmfc/globalmem.h"
#include "qnmfc/memfile.h"
#include "qnmfc/object.h"
#include "qnmfc/stdiofile.h"
#include "qnmfc/string.h"
