// Template and control ids of QnCommonDlg's own dialogs. The template ids are
// the ones callers and saved documents know; the control ids are private to
// the library and its tests.
#pragma once

#define IDD_PARAMETER_DLG 1290
#define IDD_SLIDER_CONTROLLER 1129
#define IDD_RGB_LEVEL 5007
#define IDD_RGB_SLIDER 9001

#define IDC_PARAM_EDIT 1001
#define IDC_PARAM_INFO 1002
#define IDC_PARAM_APPLY 1003

#define IDC_SLIDER_EDIT 1010
#define IDC_SLIDER_BAR 1011

#define IDC_RGBLEVEL_CHANNEL 1020
#define IDC_RGBLEVEL_BAR 1021

#define IDC_RGBSLIDER_RED 1030
#define IDC_RGBSLIDER_GREEN 1031
#define IDC_RGBSLIDER_BLUE 1032

#define IDD_IMAGE_QUEUE_CONFIG 5018
#define IDC_IQ_MAXSIZE 1040
#define IDC_IQ_WAITTIMES 1041
#define IDC_IQ_WAITMS 1042
#define IDC_IQ_UNLIMIT_SIZE 1043
#define IDC_IQ_WAIT_NOLIMIT 1044
