// The resources of the dialog tests: one template with every control kind,
// and a second module reusing the same ids.
#include "dialog_res.h"

namespace {

// Holds one entry per control kind, in dialog units, with Windows class names. The last field
// lists a combo or list box's initial items separated by newlines. LBS_SORT puts "Apple" first in
// the list box. WS_GROUP on the first radio starts the radio group and WS_GROUP on the combo ends
// it. The two IDC_STATIC entries may share an id because nothing looks them up.
const QN_DLGITEM kAllItems[] = {
    {"Edit", "", IDC_COUNT, 7, 7, 60, 12, WS_TABSTOP | ES_NUMBER, nullptr},
    {"Edit", "", IDC_NAME, 7, 22, 60, 12, WS_TABSTOP, nullptr},
    {"Edit", "", IDC_FACTOR, 7, 37, 60, 12, WS_TABSTOP, nullptr},
    {"Edit", "", IDC_BYTE, 7, 52, 60, 12, WS_TABSTOP, nullptr},
    {"Edit", "", IDC_LONG, 7, 67, 60, 12, WS_TABSTOP, nullptr},
    {"Edit", "", IDC_UINT, 7, 82, 60, 12, WS_TABSTOP, nullptr},
    {"Button", "unlimit size", IDC_CHECK, 80, 7, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP, nullptr},
    {"Button", "Recall", IDC_RADIO1, 80, 20, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, nullptr},
    {"Button", "Train", IDC_RADIO2, 80, 32, 60, 10, BS_AUTORADIOBUTTON, nullptr},
    {"ComboBox", "", IDC_CHANNEL, 80, 46, 60, 50, CBS_DROPDOWNLIST | WS_GROUP | WS_TABSTOP, "Red\nGreen\nBlue"},
    {"ListBox", "", IDC_LIST, 150, 7, 60, 40, LBS_NOTIFY | LBS_SORT | WS_TABSTOP, "pear\nApple\nfig"},
    {"msctls_trackbar32", "", IDC_SLIDER, 150, 50, 80, 15, TBS_AUTOTICKS | WS_TABSTOP, nullptr},
    {"msctls_progress32", "", IDC_PROGRESS, 150, 70, 10, 60, PBS_VERTICAL | PBS_SMOOTH, nullptr},
    {"ScrollBar", "", IDC_SCROLL, 170, 70, 60, 10, SBS_HORZ, nullptr},
    {"SysTreeView32", "", IDC_TREE, 7, 100, 100, 60, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, nullptr},
    {"Static", "Channel ::", IDC_STATIC, 120, 100, 40, 8, SS_LEFT, nullptr},
    {"Button", "Group", IDC_STATIC, 115, 110, 60, 30, BS_GROUPBOX, nullptr},
    {"Button", "OK", IDOK, 180, 140, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 180, 156, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// Unit to pixel worked example, as the menu tests check it: the edit at (7, 7) units lands at
// client (10, 11), since 7 * 6 / 4 = 10.5 and 7 * 13 / 8 = 11.375, both truncated.
const QN_DLGITEM kMenuDlgItems[] = {
    {"Edit", "", IDC_NAME, 7, 7, 60, 12, WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 80, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};

// IDD_MENUDLG attaches IDR_DLGMENU and is 160 x 80 units, a 240 x 130 pixel client area. It has a
// sizing frame and no minimise or maximise boxes, so its system menu holds Move, Size and Close.
// IDD_VISIBLE reuses kAllItems with a count of 1, so it gets only the IDC_COUNT edit. WS_VISIBLE
// makes it show on Create.
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_MENUDLG, "With Menu", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 160, 80, "MS Sans Serif", 8,
     IDR_DLGMENU, kMenuDlgItems, QN_COUNTOF(kMenuDlgItems)},
    {IDD_ALL, "All Controls", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 240, 176, "MS Shell Dlg", 8,
     0, kAllItems, QN_COUNTOF(kAllItems)},
    {IDD_VISIBLE, "Visible One", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 100, 50, "MS Shell Dlg", 8, 0, kAllItems,
     1},
};

// The list is flat: a QN_MF_POPUP entry opens a popup, the entries after it belong to that popup,
// and QN_MF_END closes it.
const QN_MENUITEM kMenuItems[] = {
    {QN_MF_POPUP, 0, "Roi"},
    {0, 32778, "Set"},
    {0, 32779, "Reset"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Help"},
    {0, 32780, "About"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {QN_MF_GRAYED, 32781, "X"},
    {QN_MF_END, 0, nullptr},
};

// As the chain editor's: no mnemonics, a greyed popup first.
const QN_MENUITEM kDlgMenuItems[] = {
    {QN_MF_POPUP | QN_MF_GRAYED, 0, "Roi"},
    {0, ID_ROI_SET, "Set"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Processing"},
    {0, ID_PERVASIVE, "Pervasive"},
    {0, ID_SINGLE, "Single Thread"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_QUEUE, "Config Pervasive Queue"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Help"},
    {0, ID_ABOUT, "About"},
    {0, ID_AUTOSCAN, "Auto Scan"},
    {QN_MF_END, 0, nullptr},
};

// Maps each menu resource id to its flat item list and that list's length.
const QN_MENU kMenus[] = {{IDR_MENU, kMenuItems, QN_COUNTOF(kMenuItems)},
                          {IDR_DLGMENU, kDlgMenuItems, QN_COUNTOF(kDlgMenuItems)}};

// IDS_TIP is longer than 11 characters, so the 12-byte LoadString in the tests truncates it.
const QN_STRING kStrings[] = {
    {IDS_TIP, "Add selected ImageProcessor to pipeline"},
    {IDS_SHARED, "from the first module"},
};

// Fills a row-major w x h buffer, so pixel (x, y) sits at y * w + x. Pixels on the diagonal get
// one colour value and every other pixel gets the other.
void DrawCross(DWORD* px, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = (x == y) ? 0xff0000u : 0xffffffu;
}

// The icon is drawn at load time by DrawCross at 4 x 4 instead of being stored as pixels.
const QN_IMAGE kImages[] = {
    {QN_RT_ICON, IDI_CROSS, nullptr, 0, 4, 4, DrawCross, 0, 0},
};

// Uses the same id as IDS_SHARED in kStrings, with a different text, so lookups by module can be
// told apart.
const QN_STRING kOtherStrings[] = {{IDS_SHARED, "from the second module"}};

} // namespace

// Field order follows QN_RESOURCES, and a nullptr with a 0 count marks a table the module lacks.
// The name "dialogtests" is what QnResourceModule finds it by.
const QN_RESOURCES kTestResources = {
    "dialogtests", kDialogs, QN_COUNTOF(kDialogs), kMenus, QN_COUNTOF(kMenus), nullptr, 0,
    kStrings, QN_COUNTOF(kStrings), nullptr, 0, kImages, QN_COUNTOF(kImages)};

// Holds only strings. It is not registered here: tests register it for a scope with
// QnResourceRegistration.
const QN_RESOURCES kOtherResources = {
    "othermodule", nullptr, 0, nullptr, 0, nullptr, 0, kOtherStrings, QN_COUNTOF(kOtherStrings), nullptr, 0, nullptr, 0};

// Registers the test module at static initialization, so a test can find it without registering
// it.
QN_REGISTER_RESOURCES(kTestResources);
