// Resources of the linear viewer's control dialog (module "qncore.vantor"):
// the dialog, its menu, the Run and Stop pictures and the dialog's icon,
// all drawn by code. The producer and consumer views use the framework's
// template 5021 (module "qncore.framework").
#include "QnVantorControlDlg.h"
#include "qnmfcgui.h"

namespace {

typedef CQnVantorControlDlg Dlg;

// Every push button and edit box is a tab stop; the combo boxes are drop-down lists with a
// vertical scroll bar.
const DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
const DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// Each row gives class, caption, control id, position and size in dialog units, style, and an item
// list that is null here. The Run and Stop buttons carry BS_BITMAP, so they show the IDB_RUN and
// IDB_STOP pictures from kImages rather than their captions.
const QN_DLGITEM kVantorControl[] = {
    // class, text, id, x, y, cx, cy (dialog units), style, items
    {"Button", "Run", Dlg::IDC_RUN, 4, 4, 26, 26, kPush | BS_BITMAP, nullptr},
    {"Button", "Stop", Dlg::IDC_STOP, 32, 4, 26, 26, kPush | BS_BITMAP, nullptr},
    {"Static", "Producer", IDC_STATIC, 61, 6, 34, 8, SS_LEFT, nullptr},
    {"ComboBox", "", Dlg::IDC_PRODUCER, 95, 4, 74, 80, kCombo, nullptr},
    {"Button", "Config", Dlg::IDC_CONFIG_PRODUCER, 171, 4, 26, 12, kPush, nullptr},
    {"Static", "Consumer", IDC_STATIC, 61, 20, 34, 8, SS_LEFT, nullptr},
    {"ComboBox", "", Dlg::IDC_CONSUMER, 95, 18, 74, 80, kCombo, nullptr},
    {"Button", "Config", Dlg::IDC_CONFIG_CONSUMER, 171, 18, 26, 12, kPush, nullptr},
    {"Static", "InputQSize", IDC_STATIC, 200, 6, 43, 8, SS_LEFT, nullptr},
    {"Edit", "", Dlg::IDC_INPUT_SIZE, 243, 4, 20, 12, kEdit, nullptr},
    {"Button", "Config", Dlg::IDC_CONFIG_INPUT, 265, 4, 29, 12, kPush, nullptr},
    {"Static", "OutputQSize ", IDC_STATIC, 200, 20, 43, 8, SS_LEFT, nullptr},
    {"Edit", "", Dlg::IDC_OUTPUT_SIZE, 243, 18, 20, 12, kEdit, nullptr},
    {"Button", "Config", Dlg::IDC_CONFIG_OUTPUT, 265, 18, 29, 12, kPush, nullptr},
    // Two lines: the statistics text is longer than the dialog is wide.
    {"Static", "", Dlg::IDC_STATISTICS, 4, 33, 290, 16, SS_LEFT, nullptr},
};

// The 298 by 50 client area is sized to the items: the rightmost Config buttons end at x 265 + 29
// = 294, and the statistics text ends at y 33 + 16 = 49. Enlarging an item may need a larger
// dialog. The template names IDR_MENU, which kMenus supplies.
const QN_DLGTEMPLATE kDialogs[] = {
    {Dlg::IDD, "QnVantor Control", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 298, 50,
     "MS Sans Serif", 8, Dlg::IDR_MENU, kVantorControl, QN_COUNTOF(kVantorControl)},
};

// Each QN_MF_POPUP opens a submenu and the next unmatched QN_MF_END closes it. Inside Processing,
// "Config " and "Config Queue" are nested popups with their own ends, so Processing needs the
// second END that follows them. Dropping or adding an END shifts every later item into the wrong
// menu.
const QN_MENUITEM kVantorMenu[] = {
    {QN_MF_POPUP, 0, "File"},
    {0, Dlg::ID_INSTALL_PRODUCER, "Install ImageProducer DLL"},
    {0, Dlg::ID_INSTALL_CONSUMER, "Install ImageConsumer DLL"},
    {0, Dlg::ID_AUTO_SCAN, "Auto Scan DLLs"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, Dlg::ID_LOAD_PROFILE, "Load Profile"},
    {0, Dlg::ID_SAVE_PROFILE, "Save Profile"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, Dlg::ID_QUIT, "Quit"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "View"},
    {0, Dlg::ID_VIEW_PRODUCER, "Producer"},
    {0, Dlg::ID_VIEW_CONSUMER, "Consumer"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Processing"},
    {0, Dlg::ID_RUN_LIMIT, "Run Limit"},
    {QN_MF_POPUP, 0, "Config "},
    {0, Dlg::ID_CONFIG_PRODUCER, "Producer"},
    {0, Dlg::ID_CONFIG_CONSUMER, "Consumer"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Config Queue"},
    {0, Dlg::ID_CONFIG_INPUT_QUEUE, "Input"},
    {0, Dlg::ID_CONFIG_OUTPUT_QUEUE, "Output"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Help"},
    {0, Dlg::ID_ABOUT, "About"},
    {QN_MF_END, 0, nullptr},
};

// Binds the menu table to the id that the dialog template asks for.
const QN_MENU kMenus[] = {{Dlg::IDR_MENU, kVantorMenu, QN_COUNTOF(kVantorMenu)}};

// Background colour shared by the Run and Stop pictures.
constexpr DWORD kFace = 0xC0C0C0;

// Pixels are row-major with no padding, so pixel (x, y) is px[y * w + x].
void Fill(DWORD* px, int w, int h, DWORD colour) {
    for (int i = 0; i < w * h; ++i)
        px[i] = colour;
}

// A green triangle pointing right, outlined.
void DrawRun(DWORD* px, int w, int h) {
    Fill(px, w, h, kFace);
    // In a 32 by 24 bitmap, left = 10 and top = 4, so the 17 triangle rows cover y 4 to 20.
    const int left = w / 2 - 6, top = h / 2 - 8;
    for (int y = 0; y <= 16; ++y) {
        // Row width grows to its largest at y = 8 and then shrinks. There, reach 8 gives x 0 to 8
        // + 4 + 1 = 13, so the triangle spans columns 10 to 23.
        const int reach = y <= 8 ? y : 16 - y;
        for (int x = 0; x <= reach + reach / 2 + 1; ++x) {
            const bool edge = x == 0 || x == reach + reach / 2 + 1 || y == 0 || y == 16;
            px[(top + y) * w + left + x] = edge ? 0x004000 : 0x20C040;
        }
    }
}

// A red square, outlined.
void DrawStop(DWORD* px, int w, int h) {
    Fill(px, w, h, kFace);
    // Centres the 14 by 14 square; in 32 by 24 its corner is at (9, 5).
    const int left = w / 2 - 7, top = h / 2 - 7;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x)
            px[(top + y) * w + left + x] =
                (x == 0 || y == 0 || x == 13 || y == 13) ? 0x600000 : 0xD02020;
}

// Three frames passing along a line: a film strip of the viewer.
void DrawVantorIcon(DWORD* px, int w, int h) {
    // Pixels left transparent show through around the strip and the frames.
    Fill(px, w, h, QN_TRANSPARENT);
    for (int y = 14; y < 18; ++y)
        for (int x = 1; x < 31; ++x)
            px[y * w + x] = 0x404040;
    // Frame k spans x 2 + 10k to 9 + 10k and rows 8 to 23. The frames are drawn after the band, so
    // they cover it where the two overlap.
    const DWORD colours[3] = {0x3060C0, 0x20A040, 0xD07020};
    for (int k = 0; k < 3; ++k)
        for (int y = 8; y < 24; ++y)
            for (int x = 2 + k * 10; x < 10 + k * 10; ++x)
                px[y * w + x] = (y == 8 || y == 23 || x == 2 + k * 10 || x == 9 + k * 10)
                                    ? 0x000000
                                    : colours[k];
}

// Width and height are given per image. The draw functions rely on these sizes through their fixed
// offsets; the icon needs at least 31 by 24.
const QN_IMAGE kImages[] = {
    {QN_RT_BITMAP, Dlg::IDB_RUN, nullptr, 0, 32, 24, DrawRun, 0, 0},
    {QN_RT_BITMAP, Dlg::IDB_STOP, nullptr, 0, 32, 24, DrawStop, 0, 0},
    {QN_RT_ICON, Dlg::IDI_ICON, nullptr, 0, 32, 32, DrawVantorIcon, 0, 0},
};

} // namespace

// Tables this module does not supply are passed as a null pointer with a count of 0.
const QN_RESOURCES kQnVantorResources = {"qncore.vantor",
                                         kDialogs,
                                         QN_COUNTOF(kDialogs),
                                         kMenus,
                                         QN_COUNTOF(kMenus),
                                         nullptr,
                                         0,
                                         nullptr,
                                         0,
                                         nullptr,
                                         0,
                                         kImages,
                                         QN_COUNTOF(kImages)};
QN_REGISTER_RESOURCES(kQnVantorResources);
