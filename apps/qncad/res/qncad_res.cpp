// QnCAD's menus, accelerators, toolbars and strings.
#include "qnmfcgui.h"

#include "../resource.h"

// The accelerator flag bits, until the GUI layer declares them.
#ifndef FVIRTKEY
#define FVIRTKEY 0x01
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
#endif

namespace {

// The About box (QnCAD's own template) and the process-control bar.
const QN_DLGITEM kAboutItems[] = {
    {"Static", "", 1018, 10, 10, 36, 30, SS_LEFT, nullptr},
    {"Static", "QuillonCAD Version 1.0", IDC_STATIC, 56, 12, 140, 8, SS_LEFT, nullptr},
    {"Static", "A graph editor for live image-processing pipelines", IDC_STATIC, 56, 26, 180, 8, SS_LEFT, nullptr},
    {"Button", "OK", IDOK, 196, 44, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};
const QN_DLGITEM kProcessControlItems[] = {
    {"Edit", "", 1020, 4, 3, 280, 30, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER, nullptr},
    {"Static", "", 1018, 290, 3, 36, 30, SS_CENTER, nullptr},
};
const QN_DLGTEMPLATE kDialogs[] = {
    {130, "About QuillonCAD", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 256, 64, "MS Sans Serif", 8,
     0, kAboutItems, QN_COUNTOF(kAboutItems)},
    {IDD_PROCESS_CONTROL, "", WS_CHILD, 0, 0, 329, 36, "MS Sans Serif", 8, 0, kProcessControlItems,
     QN_COUNTOF(kProcessControlItems)},
};

constexpr UINT kEditUndo = 57643;

// A popup opens a level; an end marker closes it.
#define QN_MENU_END {QN_MF_END, 0, nullptr}

const QN_MENUITEM kMainMenu[] = {
    {QN_MF_POPUP, 0, "&File"},
    {0, ID_FILE_NEW, "&New\tCtrl+N"},
    {0, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {0, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {0, ID_FILE_SAVE_AS, "Save &As..."},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_FILE_DOCSIZE, "Set Document Size"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_FILE_LOADDLL, "Load QnCad DLL"},
    {0, ID_FILE_SCANDLL, "Scan QnCad DLL"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_FILE_PRINT, "&Print...\tCtrl+P"},
    {0, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {0, ID_FILE_PRINT_SETUP, "P&rint Setup..."},
    {QN_MF_SEPARATOR, 0, nullptr},
    {QN_MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_APP_EXIT, "E&xit"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&Edit"},
    {0, ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {0, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {0, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_EDIT_DELETE, "Delete\tDel"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&View"},
    {0, ID_VIEW_TOOLBAR, "&Toolbar"},
    {0, ID_VIEW_INFOBAR, "&Info Bar"},
    {0, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_VIEW_CONSOLE, "Console"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "Pipeline"},
    {0, ID_PIPELINE_RUN, "Run"},
    {0, ID_PIPELINE_STOP, "Stop"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_PIPELINE_PAUSE, "Pause"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "Processor"},
    {0, ID_PROC_CONFIG, "Config"},
    {0, ID_PROC_PROPERTIES, "Properties"},
    {0, ID_PROC_REMOVELINKS, "Remove All Links"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {QN_MF_POPUP, 0, "Priority"},
    {0, ID_PRIORITY_LOWEST, "Lowest"},
    {0, ID_PRIORITY_LOW, "Low"},
    {QN_MF_CHECKED, ID_PRIORITY_NORMAL, "Normal"},
    {0, ID_PRIORITY_HIGH, "High"},
    {0, ID_PRIORITY_HIGHEST, "Highest"},
    QN_MENU_END,
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_PROC_RESETALL, "Reset All"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "Link"},
    {0, ID_LINK_RESETALL, "Reset All"},
    {0, ID_LINK_SETDEFAULT, "Set Default Parameters"},
    {0, ID_LINK_SETCOLOR, "Set Color"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&Help"},
    {0, ID_HELP_CONTENTS, "Contents"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_APP_ABOUT, "&About QuillonCAD..."},
    QN_MENU_END,
};

const QN_MENUITEM kCanvasMenu[] = {
    {QN_MF_POPUP, 0, "Canvas"},
    {0, ID_EDIT_CUT, "Cu&t"},
    {0, ID_EDIT_COPY, "&Copy"},
    {0, ID_EDIT_PASTE, "&Paste"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_EDIT_DELETE, "Delete"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_PROC_PROPERTIES_CTX, "Properties"},
    {0, ID_PROC_CONFIG_CTX, "Config"},
    {0, ID_PROC_REMOVELINKS, "Remove All Links"},
    {QN_MF_POPUP, 0, "Priority"},
    {0, ID_PRIORITY_LOWEST, "Lowest"},
    {0, ID_PRIORITY_LOW, "Low"},
    {QN_MF_CHECKED, ID_PRIORITY_NORMAL, "Normal"},
    {0, ID_PRIORITY_HIGH, "High"},
    {0, ID_PRIORITY_HIGHEST, "Highest"},
    QN_MENU_END,
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_LINK_CONFIG, "Config Link"},
    {0, ID_LINK_REMOVE, "Remove Link"},
    QN_MENU_END,
};

const QN_MENU kMenus[] = {
    {IDR_MAINFRAME, kMainMenu, QN_COUNTOF(kMainMenu)},
    {IDR_CANVAS_CONTEXT, kCanvasMenu, QN_COUNTOF(kCanvasMenu)},
};

const QN_ACCEL_ENTRY kAccelEntries[] = {
    {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
    {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
    {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
    {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY, VK_DELETE, ID_EDIT_DELETE},
    {FVIRTKEY, VK_F6, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
    {FVIRTKEY | FCONTROL, 'Z', kEditUndo},
    {FVIRTKEY | FALT, VK_BACK, kEditUndo},
};
const QN_ACCEL kAccels[] = {{IDR_MAINFRAME, kAccelEntries, QN_COUNTOF(kAccelEntries)}};

const UINT kToolbarButtons[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE, 0,
    ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, 0, ID_PIPELINE_RUN, ID_PIPELINE_STOP, ID_PIPELINE_PAUSE, 0,
    ID_TOOLBAR_UNUSED, ID_APP_ABOUT,
};
const UINT kMenuIconIds[] = {
    57600, 57601, 57603, 57635, 57634, 57637, 57607, 57664, 57609, 32840, 32841, 32842, 32772, 32801,
    32809, 32785, 32795, 32794, 57665, 32782, 32793, 32784, 32786, 32789, 32820, 32844, 32857,
};
const QN_TOOLBAR kToolbars[] = {
    {IDR_MAINFRAME, 26, 28, kToolbarButtons, QN_COUNTOF(kToolbarButtons), IDR_MAINFRAME},
    {IDR_TOOLBAR_ICONS, 16, 15, kMenuIconIds, QN_COUNTOF(kMenuIconIds), IDR_TOOLBAR_ICONS},
};

const QN_STRING kStrings[] = {
    {IDR_MAINFRAME, "QuillonCAD\n\nQnCA\nQnCAD File(*.qnc)\n.qnc\nQnCAD.Document\nQnCA Document"},
    {ID_EDIT_DELETE, "Delete selected object\nDelete Object"},
    {ID_FILE_LOADDLL, "Load QnCadProcessor DLL file\nLoad QnCadProcessor DLL"},
    {ID_PROC_PROPERTIES_CTX, "Show Properties Dialog\nShow Properties Dialog"},
    {ID_PROC_PROPERTIES, "Show Properties Dialog\nShow Properties Dialog"},
    {ID_PROC_CONFIG_CTX, "config the selected processor\nconfig processor"},
    {ID_LINK_CONFIG, "Config Link Queue\nConfig Link"},
    {ID_VIEW_CONSOLE, "Show/Hide Console Windows\nShow/Hide Console"},
    {ID_FILE_SCANDLL, "Scan Directory for QnCad DLL\nScan Dir for QnCad Dll"},
    {ID_LINK_SETDEFAULT, "Set Default link parameters\nSet Default link parameters"},
    {ID_LINK_RESETALL,
     "Reset all links parameter to the default value\nReset all links parameter to the default value"},
    {ID_LINK_SETCOLOR, "Set Link Color\nSet Link Color"},
    {ID_PROC_CONFIG, "config the selected processor\nconfig the selected processor"},
    {ID_PIPELINE_RUN, "Start Running Pipeline\nStart Running Pipeline"},
    {ID_PIPELINE_STOP, "Stop Running Pipeline\nStop Running Pipeline"},
    {ID_PIPELINE_PAUSE, "Pause Pipeline\nPause Pipeline"},
    {ID_PROC_REMOVELINKS,
     "Remove All Links Connected to this Processors\nRemove All Links Connected to this Processors "},
    {ID_VIEW_INFOBAR, "Show or hide ProcessControlDlgBar\nToggle ProcessControlDlgBar"},
    {ID_INDICATOR_LINKS, "******************************"},
    {ID_INDICATOR_MODE, "****************"},
    {57344, "QuillonCAD"},
    {57345, "Ready"},
};

// Toolbar artwork: one flat grey square per button with a darker frame.
void DrawButtonStrip(DWORD* px, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = (y == 0 || y == h - 1 || x % 16 == 0 || x % 16 == 15) ? 0x00808080u : 0x00C0C0C0u;
}

// Tree pictures, 16 x 16 each on white (the mask colour): a plug-in as a
// yellow box with a dark outline, a class as a blue diamond.
void DrawTreeImages(DWORD* px, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            DWORD c = 0x00FFFFFFu;
            if (x < 16) {
                if (x >= 2 && x <= 13 && y >= 3 && y <= 12)
                    c = (x == 2 || x == 13 || y == 3 || y == 12) ? 0x00404040u : 0x00F0D060u;
            } else {
                const int dx = x - 16 - 8 < 0 ? 8 - (x - 16) : x - 16 - 8;
                const int dy = y - 8 < 0 ? 8 - y : y - 8;
                if (dx + dy <= 6)
                    c = dx + dy == 6 ? 0x00102080u : 0x003070E0u;
            }
            px[y * w + x] = c;
        }
    }
}

const QN_IMAGE kImages[] = {
    {QN_RT_BITMAP, IDB_TREE_IMAGES, nullptr, 0, 32, 16, DrawTreeImages, 0, 0},
    {QN_RT_BITMAP, IDR_MAINFRAME, nullptr, 0, 16 * 14, 15, DrawButtonStrip, 0, 0},
    {QN_RT_BITMAP, IDR_TOOLBAR_ICONS, nullptr, 0, 16 * 27, 15, DrawButtonStrip, 0, 0},
};

const QN_RESOURCES kQnCadResources = {"qncad", kDialogs, QN_COUNTOF(kDialogs), kMenus, QN_COUNTOF(kMenus), kAccels,
                                      QN_COUNTOF(kAccels), kStrings, QN_COUNTOF(kStrings), kToolbars,
                                      QN_COUNTOF(kToolbars), kImages, QN_COUNTOF(kImages)};

} // namespace

QN_REGISTER_RESOURCES(kQnCadResources);
