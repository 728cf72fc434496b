// QnCore's resources: the node properties dialog.
#include "QnCadProcessorPropertiesDlg.h"
#include "qnmfcgui.h"

namespace {

typedef CQnCadProcessorPropertiesDlg Props;

const QN_DLGITEM kProcessorProperties[] = {
    // class, text, id, x, y, cx, cy (dialog units), style, items
    {"Static", "ID :: ", IDC_STATIC, 7, 7, 62, 8, SS_LEFT, nullptr},
    {"Static", "", Props::IDC_PROC_ID, 72, 7, 146, 8, SS_LEFT, nullptr},
    {"Static", "Name::", IDC_STATIC, 7, 19, 62, 8, SS_LEFT, nullptr},
    {"Static", "", Props::IDC_PROC_NAME, 72, 19, 146, 8, SS_LEFT, nullptr},
    {"Static", "No. Input Pins ::", IDC_STATIC, 7, 31, 62, 8, SS_LEFT, nullptr},
    {"Static", "", Props::IDC_PROC_INPUTS, 72, 31, 146, 8, SS_LEFT, nullptr},
    {"Static", "No. Output Pins ::", IDC_STATIC, 7, 43, 62, 8, SS_LEFT, nullptr},
    {"Static", "", Props::IDC_PROC_OUTPUTS, 72, 43, 146, 8, SS_LEFT, nullptr},
    {"Static", "Description ::", IDC_STATIC, 7, 55, 62, 8, SS_LEFT, nullptr},
    // Tall enough for the longest built-in description (seven lines); a
    // longer one from a plug-in scrolls.
    {"Edit", "", Props::IDC_PROC_DESCRIPTION, 72, 55, 146, 64, ES_MULTILINE | ES_READONLY | WS_VSCROLL, nullptr},
    {"Button", "OK", IDOK, 58, 124, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Config", IDCANCEL, 117, 124, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

const QN_DLGTEMPLATE kDialogs[] = {
    {Props::IDD, "Processor Properties", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 225, 144,
     "MS Sans Serif", 8, 0, kProcessorProperties, QN_COUNTOF(kProcessorProperties)},
};

} // namespace

const QN_RESOURCES kQnCoreResources = {"qncore", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0,
                                       nullptr, 0, nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kQnCoreResources);
