// QnCommonDlg's dialog templates.
#include "qnmfcgui.h"
#include "QnCommonDlgIds.h"
#include "about_art.h"

#include <cmath>

namespace {

// WS_VISIBLE shows a modeless dialog as soon as it is created, because the DoModeless overload
// taking a template id returns without calling ShowWindow. There is no DS_CENTER, and OnInitDialog
// skips CenterWindow while m_bCreatingModeless is set, so placement is left to DoModeless.
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
// Dialogs run modally are shown by DoModal, centred.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;

// Parameter dialog, in dialog units: a one-line edit, an info static 40 high, then Apply and OK
// along the bottom. OK starts at 143 and is 50 wide, so it ends at 193 and leaves the 7-unit
// margin inside the 200-wide template.
const QN_DLGITEM kParameter[] = {
    {"Edit", "", IDC_PARAM_EDIT, 7, 7, 186, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "", IDC_PARAM_INFO, 7, 26, 186, 40, SS_LEFT, nullptr},
    {"Button", "Apply", IDC_PARAM_APPLY, 89, 72, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 143, 72, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};

// Number edit on the left, trackbar on the right, and no push buttons. With no default button,
// Enter reaches the dialog as IDOK, which CSliderController::OnOK handles by reading the edit
// while keeping the dialog open. The template caption is empty; UpdateCaption writes the title and
// value into it.
const QN_DLGITEM kSlider[] = {
    {"Edit", "", IDC_SLIDER_EDIT, 4, 5, 30, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"msctls_trackbar32", "", IDC_SLIDER_BAR, 38, 4, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
};

// One combo and one shared trackbar. The combo's height of 50 is its height with the list dropped.
// Its entries in the last field run Red, Green, Blue, the order in which CRgbLevelDlg maps indices
// 0, 1 and 2.
const QN_DLGITEM kRgbLevel[] = {
    {"Static", "Channel ::", IDC_STATIC, 7, 9, 40, 8, SS_LEFT, nullptr},
    {"ComboBox", "", IDC_RGBLEVEL_CHANNEL, 50, 7, 60, 50, CBS_DROPDOWNLIST | WS_TABSTOP, "Red\nGreen\nBlue"},
    {"msctls_trackbar32", "", IDC_RGBLEVEL_BAR, 7, 25, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
};

// Three labelled trackbars 20 units apart (y 5, 25, 45); CRgbSliderDlg gives each the range 0 to
// 255 in OnInitDialog and reads them by these ids.
const QN_DLGITEM kRgbSlider[] = {
    {"Static", "Red", IDC_STATIC, 7, 9, 25, 8, SS_LEFT, nullptr},
    {"msctls_trackbar32", "", IDC_RGBSLIDER_RED, 35, 5, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
    {"Static", "Green", IDC_STATIC, 7, 29, 25, 8, SS_LEFT, nullptr},
    {"msctls_trackbar32", "", IDC_RGBSLIDER_GREEN, 35, 25, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
    {"Static", "Blue", IDC_STATIC, 7, 49, 25, 8, SS_LEFT, nullptr},
    {"msctls_trackbar32", "", IDC_RGBSLIDER_BLUE, 35, 45, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
};

// Queue settings: two limits, each with its own unlimited check box, plus a millisecond wait. Only
// the wait-times edit lacks ES_NUMBER, so a minus sign can be typed there; the other two edits
// accept digits only.
const QN_DLGITEM kImageQueueConfig[] = {
    {"Static", "Max Size", IDC_STATIC, 7, 9, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_IQ_MAXSIZE, 60, 7, 40, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "unlimit size", IDC_IQ_UNLIMIT_SIZE, 108, 8, 70, 10, BS_AUTOCHECKBOX | WS_TABSTOP, nullptr},
    {"Static", "Wait times", IDC_STATIC, 7, 27, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_IQ_WAITTIMES, 60, 25, 40, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "wait no limite", IDC_IQ_WAIT_NOLIMIT, 108, 26, 70, 10, BS_AUTOCHECKBOX | WS_TABSTOP, nullptr},
    {"Static", "Wait ms", IDC_STATIC, 7, 45, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_IQ_WAITMS, 60, 43, 40, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 70, 62, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 126, 62, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The channel edits run blue, green, red from the top and take digits only; the Color Chooser
// button sits to their right, above OK and Cancel.
const QN_DLGITEM kColorChooser[] = {
    {"Static", "Blue::", IDC_STATIC, 7, 9, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CC_BLUE, 40, 7, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Green::", IDC_STATIC, 7, 27, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CC_GREEN, 40, 25, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Red::", IDC_STATIC, 7, 45, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CC_RED, 40, 43, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "Color Chooser", IDC_CC_CHOOSER, 80, 7, 70, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 80, 42, 33, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 117, 42, 33, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// Wait times lacks ES_NUMBER, so the -1 that CQueueConfigDlg accepts can be typed; max size,
// checked from 1 upward, takes digits only. The Wait Unlimit check box greys the wait-times edit
// out through OnWaitUnlimit.
const QN_DLGITEM kQueueConfig[] = {
    {"Static", "MaxSize ::", IDC_STATIC, 7, 9, 45, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_QC_MAXSIZE, 55, 7, 40, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Wait for ::", IDC_STATIC, 7, 27, 45, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_QC_WAITTIMES, 55, 25, 40, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "times when Q\nis full", IDC_STATIC, 99, 22, 65, 22, SS_LEFT, nullptr},
    {"Button", "Wait Unlimit", IDC_QC_WAIT_UNLIMIT, 7, 46, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 70, 62, 45, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 119, 62, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// Two group boxes (Buttons with BS_GROUPBOX) frame the top-left and bottom-right corners. All four
// edits take digits only, so a negative coordinate cannot be typed, though SetRect can load one.
// SetEmpty zeros all four.
const QN_DLGITEM kRectSetting[] = {
    {"Button", "TopLeft", IDC_STATIC, 7, 7, 80, 46, BS_GROUPBOX, nullptr},
    {"Static", "X=", IDC_STATIC, 14, 20, 12, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_RS_LEFT, 28, 18, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Y=", IDC_STATIC, 14, 36, 12, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_RS_TOP, 28, 34, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "BottomRight", IDC_STATIC, 94, 7, 80, 46, BS_GROUPBOX, nullptr},
    {"Static", "X=", IDC_STATIC, 101, 20, 12, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_RS_RIGHT, 115, 18, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Y=", IDC_STATIC, 101, 36, 12, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_RS_BOTTOM, 115, 34, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "SetEmpty", IDC_RS_SETEMPTY, 7, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 70, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 124, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// Digits-only edits suit CSizeDlg's unsigned checks of 1 to 30000; OK and Cancel stand to the
// right of them.
const QN_DLGITEM kSize[] = {
    {"Static", "Width", IDC_STATIC, 7, 9, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_SIZE_WIDTH, 40, 7, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Height", IDC_STATIC, 7, 27, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_SIZE_HEIGHT, 40, 25, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 100, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 100, 25, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The factor edit scrolls horizontally for long decimals. None of the three edits has ES_NUMBER,
// so a decimal point and a minus sign can be typed.
const QN_DLGITEM kZoom[] = {
    {"Static", "Factor", IDC_STATIC, 7, 9, 40, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_ZOOM_FACTOR, 50, 7, 50, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "X Center", IDC_STATIC, 7, 27, 40, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_ZOOM_XCENTER, 50, 25, 50, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Y Center", IDC_STATIC, 7, 45, 40, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_ZOOM_YCENTER, 50, 43, 50, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 110, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 110, 25, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// A single drop-down list with a vertical scroll bar fills the 134 x 26 template; there is no OK
// or Cancel button.
const QN_DLGITEM kListChooser[] = {
    {"ComboBox", "", IDC_LC_LIST, 7, 6, 120, 14, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, nullptr},
};

// LBS_NOTIFY makes the list send selection and double-click notifications to the dialog; the info
// static above it starts empty.
const QN_DLGITEM kListSelector[] = {
    {"Static", "", IDC_LS_INFO, 7, 7, 150, 20, SS_LEFT, nullptr},
    {"ListBox", "", IDC_LS_LIST, 7, 30, 150, 70, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 50, 105, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 107, 105, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The labels are 122 units wide, so the edits line up at x 132. The mode combo has no label, and
// its entries run Recall then Train, the reverse of the Kivo memory dialog, so index 0 means a
// different mode in each.
const QN_DLGITEM kNeuroMemory[] = {
    {"Static", "Alpha::", IDC_STATIC, 7, 9, 122, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NM_ALPHA, 132, 7, 50, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Height::", IDC_STATIC, 7, 27, 122, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NM_HEIGHT, 132, 25, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"ComboBox", "", IDC_NM_MODE, 132, 42, 50, 14, CBS_DROPDOWNLIST | WS_TABSTOP, "Recall\nTrain"},
    {"Static", "Neighborhood Size::", IDC_STATIC, 7, 63, 122, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NM_NEIGHBORHOOD, 132, 61, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Number of Output Classes::", IDC_STATIC, 7, 81, 122, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NM_OUTPUTS, 132, 79, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Width::", IDC_STATIC, 7, 99, 122, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NM_WIDTH, 132, 97, 50, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 77, 118, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 132, 118, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The three size edits take any text, and the two rate edits scroll for long decimals. Export Mem
// To File is a check box paired with the file-name edit below it.
const QN_DLGITEM kKivoMemoryConfig[] = {
    {"Static", "Image Width", IDC_STATIC, 7, 9, 60, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_KM_IMAGE_WIDTH, 70, 7, 50, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Image Height", IDC_STATIC, 7, 27, 60, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_KM_IMAGE_HEIGHT, 70, 25, 50, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Memory Size", IDC_STATIC, 7, 45, 60, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_KM_MEMORY_SIZE, 70, 43, 50, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Learning Rate", IDC_STATIC, 7, 63, 60, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_KM_LEARNING_RATE, 70, 61, 50, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Momemtum", IDC_STATIC, 7, 81, 60, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_KM_MOMENTUM, 70, 79, 50, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"ComboBox", "", IDC_KM_MODE, 130, 6, 95, 14, CBS_DROPDOWNLIST | WS_TABSTOP, "Train\nRecall"},
    {"Button", "Export Mem To File", IDC_KM_EXPORT, 130, 26, 95, 10, BS_AUTOCHECKBOX | WS_TABSTOP, nullptr},
    {"Edit", "", IDC_KM_EXPORT_FILE, 130, 43, 95, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "Erase Memory", IDC_KM_ERASE, 130, 60, 95, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 120, 100, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 175, 100, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The about box: the mark picture is painted at (7, 10) pixels, 100 x 140,
// so the controls start right of it.
const QN_DLGITEM kAbout[] = {
    {"Static", "", IDC_ABOUT_PRODUCT, 80, 7, 140, 30, SS_BITMAP, nullptr},
    {"Static", "", IDC_ABOUT_VERSION, 80, 41, 140, 9, SS_CENTER, nullptr},
    {"Static", "quillon.example.org", IDC_ABOUT_WEB, 80, 54, 140, 9, SS_CENTER | SS_NOTIFY, nullptr},
    {"Static", "support@quillon.example.org", IDC_ABOUT_MAIL, 80, 65, 140, 9, SS_CENTER | SS_NOTIFY, nullptr},
    {"Static", "", IDC_ABOUT_GLOBE, 232, 7, 48, 40, SS_CENTER, nullptr},
    {"Static", "", IDC_ABOUT_EMBLEM, 235, 52, 43, 20, SS_BITMAP, nullptr},
    {"Static", "Copyright (C) Revovu-ridovozar. All rights reserved.", IDC_ABOUT_NOTICE1, 80, 80, 200, 9, SS_LEFT,
     nullptr},
    {"Static", "This program is protected by copyright law; do not copy it without permission.",
     IDC_ABOUT_NOTICE2, 80, 92, 200, 18, SS_LEFT, nullptr},
    {"Button", "OK", IDOK, 230, 112, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};

// A narrow upright monitor: a smooth vertical progress bar 110 units tall, an icon static beneath
// it, and a Stop button created with WS_DISABLED, so it can't be pressed until code enables it.
const QN_DLGITEM kProgressMonitor[] = {
    {"Static", "", IDC_PM_INFO, 5, 5, 70, 26, SS_CENTER, nullptr},
    {"msctls_progress32", "", IDC_PM_PROGRESS, 30, 34, 20, 110, PBS_VERTICAL | PBS_SMOOTH | WS_BORDER, nullptr},
    {"Static", "", IDC_PM_ICON, 30, 148, 20, 20, SS_ICON, nullptr},
    {"Button", "Stop", IDC_PM_STOP, 15, 172, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, nullptr},
};

// The >> button sits just past the 170-wide path edit (7 + 170 + 4 = 181); the second bottom
// button starts disabled.
const QN_DLGITEM kGetFilePath[] = {
    {"Edit", "", IDC_GFP_PATH, 7, 7, 170, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", ">>", IDC_GFP_BROWSE, 181, 7, 20, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 97, 27, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Apply", IDCANCEL, 151, 27, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, nullptr},
};

// The mask editor: the name, the 3 x 3 cells, divisor and strength on the
// left, the stock on the right, the file buttons below.
const QN_DLGITEM kMaskEdit[] = {
    {"Static", "MaskName", IDC_STATIC, 7, 9, 38, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_ME_NAME, 47, 7, 86, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
#define QN_MASK_CELL(i) \
    {"Edit", "", IDC_ME_CELL0 + (i), 7 + (i) % 3 * 32, 25 + (i) / 3 * 16, 28, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr}
    QN_MASK_CELL(0), QN_MASK_CELL(1), QN_MASK_CELL(2), QN_MASK_CELL(3), QN_MASK_CELL(4),
    QN_MASK_CELL(5), QN_MASK_CELL(6), QN_MASK_CELL(7), QN_MASK_CELL(8),
#undef QN_MASK_CELL
    {"Static", "Divisor ", IDC_STATIC, 7, 75, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_ME_DIVISOR, 39, 73, 28, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Strength", IDC_STATIC, 73, 75, 32, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_ME_STRENGTH, 107, 73, 26, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", ">>", IDC_ME_TO_STOCK, 111, 27, 22, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "<<", IDC_ME_FROM_STOCK, 111, 45, 22, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Static", "Stock Mask", IDC_STATIC, 141, 9, 80, 8, SS_LEFT, nullptr},
    {"ListBox", "", IDC_ME_STOCK, 141, 20, 80, 67, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
     nullptr},
    {"Button", "Load", IDC_ME_LOAD, 7, 94, 48, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Save", IDC_ME_SAVE, 62, 94, 48, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Clear", IDC_ME_CLEAR, 117, 94, 48, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Apply", IDC_ME_APPLY, 173, 94, 48, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};

// The IPL parameter dialogs.
const QN_DLGITEM kConvolutionKernel[] = {
    {"Static", "Kernel Width", IDC_STATIC, 7, 9, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CK_WIDTH, 60, 7, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Kernel Height", IDC_STATIC, 7, 27, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CK_HEIGHT, 60, 25, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Shift", IDC_STATIC, 7, 45, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CK_SHIFT, 60, 43, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Kernel", IDC_STATIC, 100, 9, 40, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CK_KERNEL, 100, 20, 110, 50, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
     nullptr},
    {"Button", "Apply", IDC_CK_APPLY, 160, 76, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};

// Cell i sits at column i % 4 and row i / 4, spaced 32 units across and 16 down, so cell 6 lands
// at x 7 + 2 * 32 = 71, y 7 + 16 = 23. The ids IDC_CT_CELL0 + i must be 16 consecutive values that
// clash with no other control id.
#define QN_TWIST_CELL(i) \
    {"Edit", "", IDC_CT_CELL0 + (i), 7 + (i) % 4 * 32, 7 + (i) / 4 * 16, 28, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr}
// The grid's last column ends at 7 + 3 * 32 + 28 = 131, so Offset and Scale start at 141. Apply is
// the default button, so Enter presses it.
const QN_DLGITEM kColorTwist[] = {
    QN_TWIST_CELL(0),  QN_TWIST_CELL(1),  QN_TWIST_CELL(2),  QN_TWIST_CELL(3),
    QN_TWIST_CELL(4),  QN_TWIST_CELL(5),  QN_TWIST_CELL(6),  QN_TWIST_CELL(7),
    QN_TWIST_CELL(8),  QN_TWIST_CELL(9),  QN_TWIST_CELL(10), QN_TWIST_CELL(11),
    QN_TWIST_CELL(12), QN_TWIST_CELL(13), QN_TWIST_CELL(14), QN_TWIST_CELL(15),
    {"Static", "Offset", IDC_STATIC, 141, 9, 26, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CT_OFFSET, 169, 7, 30, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Scale", IDC_STATIC, 141, 25, 26, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CT_SCALE, 169, 23, 30, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "Apply", IDC_CT_APPLY, 149, 53, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};
#undef QN_TWIST_CELL

// CBS_SORT is not set, so the list keeps this order and a selection index maps to the name at that
// position here.
const QN_DLGITEM kFixedFilters[] = {
    {"ComboBox", "", IDC_FF_LIST, 7, 7, 130, 14, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
     "Prewitt Vertical (3x3)\nPrewitt Horizontal (3x3)\nSobel Vertical (3x3)\nSobel Horizontal (3x3)\n"
     "Laplacian (3x3)\nLaplacian (5x5)\nGaussian (3x3)\nGaussian (5x5)\nHi-Pass (3x3)\nHi-Pass (5x5)\n"
     "Sharpen (3x3)"},
};

// The graph dialogs: resizable, their frames follow the window's size.
constexpr DWORD kSizable = kPopup | WS_THICKFRAME;

// A single 186 x 120 frame static fills the 200 x 137 template, leaving a 7-unit margin.
const QN_DLGITEM kHistogramView[] = {
    {"Static", "", IDC_HV_FRAME, 7, 7, 186, 120, SS_LEFT, nullptr},
};

// The Cap button sits above a frame of the same 186 x 120 size as the histogram's, pushed down to
// y 26.
const QN_DLGITEM kCapDib[] = {
    {"Button", "Cap", IDC_CD_CAP, 7, 7, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Static", "", IDC_CD_FRAME, 7, 26, 186, 120, SS_LEFT, nullptr},
};

// Two stacked statics, the upper 20 high and the lower 100. CSnrControlDlg stretches both on every
// resize and creates its console edit inside the lower one's client area.
const QN_DLGITEM kSnrControl[] = {
    {"Static", "", IDC_SNR_UPPER, 7, 7, 186, 20, SS_LEFT, nullptr},
    {"Static", "", IDC_SNR_LOWER, 7, 32, 186, 100, SS_LEFT, nullptr},
};

// The templates the dialogs are created from. Each row gives a template id, caption, style, a 0,0
// position, width and height in dialog units, and the font name and size, then points at its item
// array with that array's QN_COUNTOF length. Each id appears once, so a lookup by id is
// unambiguous. The image-queue and about rows spell out kModal's flags in full, and the plot-kit
// frame row has no controls at all.
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_PARAMETER_DLG, "", kPopup, 0, 0, 200, 93, "MS Shell Dlg", 8, 0, kParameter, QN_COUNTOF(kParameter)},
    {IDD_SLIDER_CONTROLLER, "", kPopup, 0, 0, 192, 23, "MS Shell Dlg", 8, 0, kSlider, QN_COUNTOF(kSlider)},
    {IDD_RGB_LEVEL, "RGB Level", kPopup, 0, 0, 165, 45, "MS Shell Dlg", 8, 0, kRgbLevel, QN_COUNTOF(kRgbLevel)},
    {IDD_RGB_SLIDER, "RGB Slider", kPopup, 0, 0, 192, 66, "MS Shell Dlg", 8, 0, kRgbSlider,
     QN_COUNTOF(kRgbSlider)},
    {IDD_IMAGE_QUEUE_CONFIG, "CQnImageQueue::Config()", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0,
     184, 83, "MS Shell Dlg", 8, 0, kImageQueueConfig, QN_COUNTOF(kImageQueueConfig)},
    {IDD_COLOR_CHOOSER, "RGB Color", kModal, 0, 0, 157, 63, "MS Shell Dlg", 8, 0, kColorChooser,
     QN_COUNTOF(kColorChooser)},
    {IDD_QUEUE_CONFIG, "Queue Config", kPopup, 0, 0, 171, 83, "MS Shell Dlg", 8, 0, kQueueConfig,
     QN_COUNTOF(kQueueConfig)},
    {IDD_RECT_SETTING, "SetRect", kPopup, 0, 0, 181, 81, "MS Shell Dlg", 8, 0, kRectSetting,
     QN_COUNTOF(kRectSetting)},
    {IDD_SIZE_DLG, "Size Dialog", kModal, 0, 0, 157, 46, "MS Shell Dlg", 8, 0, kSize, QN_COUNTOF(kSize)},
    {IDD_ZOOM_DLG, "Zoom Parameters", kModal, 0, 0, 167, 62, "MS Shell Dlg", 8, 0, kZoom, QN_COUNTOF(kZoom)},
    {IDD_LIST_CHOOSER, "List Selector", kPopup, 0, 0, 134, 26, "MS Shell Dlg", 8, 0, kListChooser,
     QN_COUNTOF(kListChooser)},
    {IDD_LIST_SELECTOR, "List Selector", kPopup, 0, 0, 164, 126, "MS Shell Dlg", 8, 0, kListSelector,
     QN_COUNTOF(kListSelector)},
    {IDD_NEURO_MEMORY, "NeuroMemory Config", kPopup, 0, 0, 189, 139, "MS Shell Dlg", 8, 0, kNeuroMemory,
     QN_COUNTOF(kNeuroMemory)},
    {IDD_KIVO_MEMORY_CONFIG, "CKivoMemory::Config", kModal, 0, 0, 232, 121, "MS Shell Dlg", 8, 0,
     kKivoMemoryConfig, QN_COUNTOF(kKivoMemoryConfig)},
    {IDD_ABOUT, "About the Software", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 290, 133, "MS Shell Dlg",
     8, 0, kAbout, QN_COUNTOF(kAbout)},
    {IDD_PROGRESS_MONITOR, "Progress Monitor", kPopup, 0, 0, 80, 192, "MS Shell Dlg", 8, 0, kProgressMonitor,
     QN_COUNTOF(kProgressMonitor)},
    {IDD_GET_FILE_PATH, "GetFilePath", kPopup, 0, 0, 208, 48, "MS Shell Dlg", 8, 0, kGetFilePath,
     QN_COUNTOF(kGetFilePath)},
    {IDD_MASK_EDIT, "Mask", kPopup, 0, 0, 228, 115, "MS Shell Dlg", 8, 0, kMaskEdit, QN_COUNTOF(kMaskEdit)},
    {IDD_CONVOLUTION_KERNEL, "IPL Convolution", kPopup, 0, 0, 217, 97, "MS Shell Dlg", 8, 0, kConvolutionKernel,
     QN_COUNTOF(kConvolutionKernel)},
    {IDD_COLOR_TWIST, "IplColorTwist", kPopup, 0, 0, 206, 74, "MS Shell Dlg", 8, 0, kColorTwist,
     QN_COUNTOF(kColorTwist)},
    {IDD_FIXED_FILTERS, "IPL Fixed Filters", kPopup, 0, 0, 144, 28, "MS Shell Dlg", 8, 0, kFixedFilters,
     QN_COUNTOF(kFixedFilters)},
    {IDD_HISTOGRAM_VIEW, "Histogram", kSizable, 0, 0, 200, 137, "MS Shell Dlg", 8, 0, kHistogramView,
     QN_COUNTOF(kHistogramView)},
    {IDD_PLOTKIT_FRAME, "Frame", kSizable, 0, 0, 160, 80, "MS Shell Dlg", 8, 0, nullptr, 0},
    {IDD_CAP_DIB, "CApFrame", kSizable, 0, 0, 200, 153, "MS Shell Dlg", 8, 0, kCapDib, QN_COUNTOF(kCapDib)},
    {IDD_SNR_CONTROL, "SnR Output", kSizable, 0, 0, 200, 142, "MS Shell Dlg", 8, 0, kSnrControl,
     QN_COUNTOF(kSnrControl)},
};

// The progress animation: twelve dots round a circle, the lit one moving on
// clockwise by one dot a frame, the ones behind it fading; transparent
// round the dots.
template <int Frame>
void DrawProgressFrame(DWORD* px, int w, int h)
{
    constexpr double kPi = 3.14159265358979323846;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    // For w = 32, the ring radius is 10.88 and each dot's radius 2.88 pixels, both scaling with
    // the icon's width.
    const double ring = w * 0.34, dot = w * 0.09;
    for (int i = 0; i < w * h; ++i)
        px[i] = QN_TRANSPARENT;
    for (int d = 0; d < 12; ++d) {
        // age counts how many frames ago dot d was lit: with Frame 3, dot 3 has age 0, dot 1 age 2
        // and dot 4 age 11.
        const int age = (Frame - d + 12) % 12;
        // Fade grows by 26 per frame of age up to age 7 (182), then stays at 208 for the oldest
        // dots, so age 0 keeps the strongest colour.
        const int fade = age < 8 ? age * 26 : 208;
        // Each channel stays below 256: at the largest fade of 208, red is 0x20 + 208 = 240, green
        // 0x40 + 156 = 220 and blue 0xB0 + 34 = 210, so no channel spills into its neighbour when
        // packed.
        const DWORD r = 0x20 + fade, g = 0x40 + fade * 3 / 4, b = 0xB0 + fade / 6;
        // Dot d sits d * 30 degrees from twelve o'clock, and runs clockwise because screen y grows
        // downward; dot 0 lies straight above the centre.
        const double dx = cx + ring * std::sin(d * kPi / 6), dy = cy - ring * std::cos(d * kPi / 6);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - dx) * (x - dx) + (y - dy) * (y - dy) <= dot * dot)
                    px[y * w + x] = (r << 16) | (g << 8) | b;
    }
}

// Frame n is a 32 x 32 icon with id IDI_PROGRESS_FIRST + n, drawn by DrawProgressFrame<n>, so the
// twelve ids are consecutive and frame n lights dot n.
#define QN_PROGRESS_FRAME(n) {QN_RT_ICON, IDI_PROGRESS_FIRST + (n), nullptr, 0, 32, 32, DrawProgressFrame<(n)>, 0, 0}
// Each picture is drawn by its function at the size given here. The mark's 100 x 140 matches the
// space kAbout leaves for it. On the 210 x 48 banners the ring radius is (48 - 8) / 4 = 10, so the
// seven-ring banner's last ring ends at 12 + 10 + 6 * 25 + 10 = 182, inside the width.
const QN_IMAGE kImages[] = {
    {QN_RT_BITMAP, IDB_ABOUT_MARK, nullptr, 0, 100, 140, DrawAboutMark, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_VANTOR, nullptr, 0, 210, 48, DrawAboutVantor, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_PIPELINE, nullptr, 0, 210, 48, DrawAboutPipeline, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_EMBLEM, nullptr, 0, 64, 32, DrawAboutEmblem, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_NOAPP, nullptr, 0, 210, 48, DrawAboutNoApp, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_QUILLON_MT, nullptr, 0, 210, 48, DrawAboutQuillonMt, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_QUILLON_ST, nullptr, 0, 210, 48, DrawAboutQuillonSt, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_ORIEL, nullptr, 0, 210, 48, DrawAboutOriel, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_KIVORA, nullptr, 0, 210, 48, DrawAboutKivora, 0, 0},
    {QN_RT_BITMAP, IDB_ABOUT_CAD, nullptr, 0, 210, 48, DrawAboutCad, 0, 0},
    QN_PROGRESS_FRAME(0), QN_PROGRESS_FRAME(1), QN_PROGRESS_FRAME(2),  QN_PROGRESS_FRAME(3),
    QN_PROGRESS_FRAME(4), QN_PROGRESS_FRAME(5), QN_PROGRESS_FRAME(6),  QN_PROGRESS_FRAME(7),
    QN_PROGRESS_FRAME(8), QN_PROGRESS_FRAME(9), QN_PROGRESS_FRAME(10), QN_PROGRESS_FRAME(11),
};
#undef QN_PROGRESS_FRAME

} // namespace

// Bundles kDialogs and kImages under the name "qncommondlg"; every other pointer-and-count pair is
// left null with a count of 0.
const QN_RESOURCES kCommonDlgResources = {"qncommondlg", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0,
                                          nullptr, 0, nullptr, 0, kImages, QN_COUNTOF(kImages)};
QN_REGISTER_RESOURCES(kCommonDlgResources);
