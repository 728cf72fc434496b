// Resources of the linear framework's dialogs (module "qncore.framework"),
// apart from the CAD model's table so both can grow without touching each
// other. Template ids are unique across the system's modules.
#include "QnImageFileGraberConfigDlg.h"
#include "QnViewingProcessors.h"
#include "qnmfcgui.h"

namespace {

typedef CQnImageFileGraberConfigDlg FileDlg;

const DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
const DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;

const QN_DLGITEM kImageFileGraberConfig[] = {
    // class, text, id, x, y, cx, cy (dialog units), style, items
    {"Static", "You can drag && drop files from Explorer to\nthe ListBox below", IDC_STATIC, 7, 5, 200, 18, SS_LEFT,
     nullptr},
    {"Button", "Convert To 24 bits/pixel", FileDlg::IDC_CONVERT_24, 7, 27, 100, 10, kCheck, nullptr},
    {"Button", "Loop", FileDlg::IDC_LOOP, 112, 27, 40, 10, kCheck, nullptr},
    {"Button", "Randomly pick", FileDlg::IDC_RANDOM, 157, 27, 70, 10, kCheck, nullptr},
    {"Button", "Resize To ::", FileDlg::IDC_RESIZE, 7, 43, 58, 10, kCheck, nullptr},
    {"Edit", "", FileDlg::IDC_RESIZE_WIDTH, 68, 41, 40, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "X", IDC_STATIC, 112, 43, 8, 8, SS_CENTER, nullptr},
    {"Edit", "", FileDlg::IDC_RESIZE_HEIGHT, 124, 41, 40, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "Add", FileDlg::IDC_ADD, 7, 60, 40, 14, kPush, nullptr},
    {"Button", "Delete", FileDlg::IDC_DELETE, 51, 60, 40, 14, kPush, nullptr},
    {"Button", "Clear", FileDlg::IDC_CLEAR, 95, 60, 40, 14, kPush, nullptr},
    {"Button", "Crop", FileDlg::IDC_CROP, 139, 60, 40, 14, kPush, nullptr},
    {"Button", "Done", FileDlg::IDC_DONE, 187, 60, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"ListBox", "", FileDlg::IDC_FILE_LIST, 7, 80, 220, 110, LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP,
     nullptr},
};

const QN_DLGTEMPLATE kDialogs[] = {
    // DrawImage's view: no controls, no title, sizable; the template form
    // has no extended style, so it is an ordinary caption window here.
    {CQnDrawImage::IDD_VIEW, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 0, 0, 103, 76,
     "MS Sans Serif", 8, 0, nullptr, 0},
    {FileDlg::IDD, "ImageFileGraber.Config", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0,
     234, 197, "MS Sans Serif", 8, 0, kImageFileGraberConfig, QN_COUNTOF(kImageFileGraberConfig)},
};

} // namespace

const QN_RESOURCES kQnCoreFrameworkResources = {"qncore.framework", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0,
                                                nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kQnCoreFrameworkResources);
