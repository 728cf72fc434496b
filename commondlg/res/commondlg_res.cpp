// QnCommonDlg's dialog templates.
#include "qnmfcgui.h"
#include "QnCommonDlgIds.h"

namespace {

constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;

const QN_DLGITEM kParameter[] = {
    {"Edit", "", IDC_PARAM_EDIT, 7, 7, 186, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "", IDC_PARAM_INFO, 7, 26, 186, 40, SS_LEFT, nullptr},
    {"Button", "Apply", IDC_PARAM_APPLY, 89, 72, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 143, 72, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};

const QN_DLGITEM kSlider[] = {
    {"Edit", "", IDC_SLIDER_EDIT, 4, 5, 30, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"msctls_trackbar32", "", IDC_SLIDER_BAR, 38, 4, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
};

const QN_DLGITEM kRgbLevel[] = {
    {"Static", "Channel ::", IDC_STATIC, 7, 9, 40, 8, SS_LEFT, nullptr},
    {"ComboBox", "", IDC_RGBLEVEL_CHANNEL, 50, 7, 60, 50, CBS_DROPDOWNLIST | WS_TABSTOP, "Red\nGreen\nBlue"},
    {"msctls_trackbar32", "", IDC_RGBLEVEL_BAR, 7, 25, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
};

const QN_DLGITEM kRgbSlider[] = {
    {"Static", "Red", IDC_STATIC, 7, 9, 25, 8, SS_LEFT, nullptr},
    {"msctls_trackbar32", "", IDC_RGBSLIDER_RED, 35, 5, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
    {"Static", "Green", IDC_STATIC, 7, 29, 25, 8, SS_LEFT, nullptr},
    {"msctls_trackbar32", "", IDC_RGBSLIDER_GREEN, 35, 25, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
    {"Static", "Blue", IDC_STATIC, 7, 49, 25, 8, SS_LEFT, nullptr},
    {"msctls_trackbar32", "", IDC_RGBSLIDER_BLUE, 35, 45, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
};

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

const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_PARAMETER_DLG, "", kPopup, 0, 0, 200, 93, "MS Shell Dlg", 8, 0, kParameter, QN_COUNTOF(kParameter)},
    {IDD_SLIDER_CONTROLLER, "", kPopup, 0, 0, 192, 23, "MS Shell Dlg", 8, 0, kSlider, QN_COUNTOF(kSlider)},
    {IDD_RGB_LEVEL, "RGB Level", kPopup, 0, 0, 165, 45, "MS Shell Dlg", 8, 0, kRgbLevel, QN_COUNTOF(kRgbLevel)},
    {IDD_RGB_SLIDER, "RGB Slider", kPopup, 0, 0, 192, 66, "MS Shell Dlg", 8, 0, kRgbSlider,
     QN_COUNTOF(kRgbSlider)},
    {IDD_IMAGE_QUEUE_CONFIG, "CQnImageQueue::Config()", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0,
     184, 83, "MS Shell Dlg", 8, 0, kImageQueueConfig, QN_COUNTOF(kImageQueueConfig)},
};

} // namespace

const QN_RESOURCES kCommonDlgResources = {"qncommondlg", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0,
                                          nullptr, 0, nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kCommonDlgResources);
