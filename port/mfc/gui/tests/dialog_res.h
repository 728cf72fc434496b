/*
 * Ids shared by the test resource tables and the tests: dialog templates, menus and their
 * commands, strings, an icon and the controls. The tables in the resource file and the lookups in
 * the tests must agree on each value.
 */
#pragma once

#include "qnmfcgui.h"

#define IDD_ALL 5018
#define IDD_VISIBLE 5019
#define IDR_MENU 5044
#define IDD_MENUDLG 5020
#define IDR_DLGMENU 5045
#define ID_ROI_SET 32778
#define ID_ABOUT 32780
#define ID_PERVASIVE 32781
#define ID_SINGLE 32782
#define ID_QUEUE 32783
#define ID_AUTOSCAN 32784
#define IDS_TIP 5038
#define IDS_SHARED 7000
#define IDI_CROSS 301

#define IDC_COUNT 1001
#define IDC_NAME 1002
#define IDC_FACTOR 1003
#define IDC_BYTE 1004
#define IDC_LONG 1005
#define IDC_UINT 1006
#define IDC_CHECK 1010
#define IDC_RADIO1 1011
#define IDC_RADIO2 1012
#define IDC_CHANNEL 1013
#define IDC_LIST 1014
#define IDC_SLIDER 1015
#define IDC_PROGRESS 1016
#define IDC_SCROLL 1017
#define IDC_TREE 1032

extern const QN_RESOURCES kTestResources;
extern const QN_RESOURCES kOtherResources;
