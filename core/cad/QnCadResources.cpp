// QnCore's resources: the node properties dialog.
#include "QnCadProcessorPropertiesDlg.h"
#include "QnPipelineControlDlg.h"
#include "qnmfcgui.h"

#include <cstdlib>

namespace {

typedef CQnCadProcessorPropertiesDlg Props;

// Rows sit 12 dialog units apart (y = 7, 19, 31, 43, 55), captions at x 7 to 69 and value fields
// at x 72 to 218, a 7-unit margin each side of the 225-wide template. The description box ends at
// y 119 and the buttons at 138, inside the height of 144.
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
    {"Button", "Config", Props::IDC_PROC_CONFIG, 117, 124, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// In the chain editor the tree spans x 7 to 107, the button column x 112 to 132 and the list x 137
// to 242, 7 units in from the 249-wide edge. Buttons step 18 units down from y 18, with a wider
// gap from 54 to 76 after the first three; the last ends at 146, above the template's height of
// 161.
typedef CQnPipelineControlDlg Chain;

// The chain editor: the roster tree left, the buttons between, the chain
// list right, each under its caption picture.
const QN_DLGITEM kPipelineControl[] = {
    {"Static", "#5042", Chain::IDC_CAPTION_ROSTER, 7, 4, 100, 12, SS_BITMAP, nullptr},
    {"SysTreeView32", "", Chain::IDC_TREE, 7, 18, 100, 136,
     TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "L", Chain::IDC_LOAD, 112, 18, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
    {"Button", "S", Chain::IDC_SCAN, 112, 36, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
    {"Button", "S", Chain::IDC_UNLOAD, 112, 54, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
    {"Button", ">>", Chain::IDC_ADD, 112, 76, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
    {"Button", "X", Chain::IDC_REMOVE, 112, 94, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
    {"Button", "#", Chain::IDC_INIT, 112, 112, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
    {"Button", "C", Chain::IDC_CLEAR, 112, 130, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
    {"Static", "#5043", Chain::IDC_CAPTION_PIPELINE, 137, 4, 100, 12, SS_BITMAP, nullptr},
    {"ListBox", "", Chain::IDC_LIST, 137, 18, 105, 118, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"ScrollBar", "", Chain::IDC_MOVE, 137, 139, 80, 12, SBS_HORZ | WS_TABSTOP, nullptr},
    {"Button", "#", Chain::IDC_CONFIG, 222, 137, 20, 16, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, nullptr},
};

// The chain editor's pictures, drawn by code: letters of a 5 x 7 pixel
// font on the buttons and captions, a library chip and a processor gear in
// the tree's strip, the dialog's icon.
const char* Glyph(char c)
{
    // Seven rows of five columns, '#' set.
    switch (c) {
    // Each string holds 35 characters, row r and column c at index r * 5 + c, the order
    // DrawText5x7 reads them in.
    case 'C': return " ### #   ##    #    #    #   # ### ";
    case 'D': return "#### #   ##   ##   ##   ##   ##### ";
    case 'E': return "######    #    #### #    #    #####";
    case 'I': return " ###   #    #    #    #    #   ### ";
    case 'L': return "#    #    #    #    #    #    #####";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'P': return "#### #   ##   ##### #    #    #    ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'S': return " ####     #     ###     #    ##### ";
    case 'T': return "#####  #    #    #    #    #    #  ";
    case 'U': return "#   ##   ##   ##   ##   ##   # ### ";
    case 'X': return "#   ##   # # #   #   # # #   ##   #";
    case '#': return " # # ##### # #  # # ##### # #      ";
    case '>': return "#     #     #     #   #   #   #    ";
    case '-': return "          #####                    ";
    // Any other character, space included, gives a blank cell: it sets no pixel but still takes a
    // cell's width. Both caption texts use only listed characters and spaces.
    default: return "                                   ";
    }
}

// Stamps text into a row-major w × h buffer, each font pixel widened to a scale × scale square;
// pixels outside the buffer are skipped, so overlong text is cut off at the edge.
void DrawText5x7(DWORD* px, int w, int h, int x0, int y0, const char* text, int scale, DWORD color)
{
    for (int n = 0; text[n]; ++n) {
        const char* g = Glyph(text[n]);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                if (g[r * 5 + c] != '#')
                    continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        // Cells advance six font columns, five drawn and one gap, times scale: for
                        // the second character (n = 1) at scale 2, column c = 4 with dx = 1 lands
                        // at x0 + 21.
                        const int x = x0 + (n * 6 + c) * scale + dx, y = y0 + r * scale + dy;
                        if (x >= 0 && x < w && y >= 0 && y < h)
                            px[y * w + x] = color;
                    }
            }
    }
}

void Fill(DWORD* px, int w, int h, DWORD color)
{
    for (int i = 0; i < w * h; ++i)
        px[i] = color;
}

constexpr DWORD kFace = 0xC0C0C0;

// The characters and colour are template arguments, so each instantiation is a plain function with
// the signature the image table stores; B = 0 means one character.
template <char A, char B, DWORD Color>
void DrawButtonGlyph(DWORD* px, int w, int h)
{
    Fill(px, w, h, kFace);
    const char text[3] = {A, B, '\0'};
    const int chars = B ? 2 : 1;
    const int scale = chars == 1 ? 2 : 1;
    // A single character is drawn at double size. The width leaves out the trailing gap column: in
    // a 16 × 16 button one character gives tw = 10, th = 14 and origin (3, 1); two give tw = 11,
    // th = 7 and, by integer division, (2, 4).
    const int tw = (chars * 6 - 1) * scale, th = 7 * scale;
    DrawText5x7(px, w, h, (w - tw) / 2, (h - th) / 2, text, scale, Color);
}

void DrawCaption(DWORD* px, int w, int h, const char* text, DWORD band)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // fade runs from 0 at the left to just under 0x60 (149 * 0x60 / 150 = 95 for the
            // roster caption) and is added to all three colour bytes; with both bands used here no
            // byte passes 0xFF (at most 0x80 + 95 = 223), so nothing carries into the next byte.
            const DWORD fade = static_cast<DWORD>(x * 0x60 / w);
            px[y * w + x] = band + (fade << 16) + (fade << 8) + fade;
        }
    // For the 18-high captions the text's top row is (18 - 7) / 2 = 5.
    DrawText5x7(px, w, h, 4, (h - 7) / 2, text, 1, 0xFFFFFF);
}
void DrawRosterCaption(DWORD* px, int w, int h) { DrawCaption(px, w, h, "IP-DLL ROSTER", 0x203880); }
void DrawPipelineCaption(DWORD* px, int w, int h) { DrawCaption(px, w, h, "PIPELINE", 0x206040); }

// Image 0: a library chip; image 1: a processor, a small gear. White is
// the mask.
void DrawTreeStrip(DWORD* px, int w, int h)
{
    Fill(px, w, h, 0xFFFFFF);
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x)
            px[y * w + x] = (x == 3 || x == 12 || y == 3 || y == 12) ? 0x000000 : 0x3060C0;
    for (int i = 4; i < 12; i += 2) {
        px[1 * w + i] = px[2 * w + i] = px[13 * w + i] = px[14 * w + i] = 0x404040;
        px[i * w + 1] = px[i * w + 2] = px[i * w + 13] = px[i * w + 14] = 0x404040;
    }
    // The gear fills the right 16 × 16 image, at x offset 16. Coordinates are doubled about the
    // centre 7.5, so d compares against doubled radii: the body reaches 5.5 pixels and a hub
    // within 2 pixels is painted white, the mask colour, so it shows as a hole.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            // Teeth are the middle four rows and columns, reaching 7.5 pixels: at (1, 7), dx =
            // -13, dy = -1 and d = 170, a tooth pixel; at (0, 7), d = 226 falls outside and stays
            // white.
            const bool tooth = (std::abs(dx) < 4 || std::abs(dy) < 4) && d <= 15 * 15;
            if (d <= 11 * 11 || tooth)
                px[y * w + 16 + x] = d <= 4 * 4 ? 0xFFFFFF : 0xD07020;
        }
}

// Three 14 × 7 outlined boxes on a transparent ground, each 9 rows lower and 4 columns further
// right than the one before; the third spans x 14 to 27 and y 22 to 28, inside the 32 × 32 icon.
void DrawChainIcon(DWORD* px, int w, int h)
{
    for (int i = 0; i < w * h; ++i)
        px[i] = QN_TRANSPARENT;
    for (int k = 0; k < 3; ++k)
        for (int y = 4 + k * 9; y < 11 + k * 9; ++y)
            for (int x = 6 + k * 4; x < 20 + k * 4; ++x)
                px[y * w + x] = (y == 4 + k * 9 || y == 10 + k * 9 || x == 6 + k * 4 || x == 19 + k * 4)
                                    ? 0x000000
                                    : (k == 0 ? 0x3060C0 : k == 1 ? 0x20A040 : 0xD07020);
}

// Each entry pairs a resource id with the picture's width, height and painting function; the tree
// strip is 32 wide to hold its two 16-pixel images side by side.
const QN_IMAGE kPipelineImages[] = {
    {QN_RT_BITMAP, Chain::IDB_TREE, nullptr, 0, 32, 16, DrawTreeStrip, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_ADD, nullptr, 0, 16, 16, DrawButtonGlyph<'>', '>', 0x006000>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_REMOVE, nullptr, 0, 16, 16, DrawButtonGlyph<'X', 0, 0xC00000>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_INIT, nullptr, 0, 16, 16, DrawButtonGlyph<'#', 0, 0x000000>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_CLEAR, nullptr, 0, 16, 16, DrawButtonGlyph<'C', 0, 0x000080>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_LOAD, nullptr, 0, 16, 16, DrawButtonGlyph<'L', 0, 0x000080>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_SCAN, nullptr, 0, 16, 16, DrawButtonGlyph<'S', 0, 0x000080>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_CONFIG, nullptr, 0, 16, 16, DrawButtonGlyph<'#', 0, 0x606060>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_UNLOAD, nullptr, 0, 16, 16, DrawButtonGlyph<'U', 0, 0x800080>, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_CAPTION_ROSTER, nullptr, 0, 150, 18, DrawRosterCaption, 0, 0},
    {QN_RT_BITMAP, Chain::IDB_CAPTION_PIPELINE, nullptr, 0, 157, 18, DrawPipelineCaption, 0, 0},
    {QN_RT_ICON, Chain::IDI_ICON, nullptr, 0, 32, 32, DrawChainIcon, 0, 0},
};

// A flat list: each QN_MF_POPUP opens a submenu whose items run to the next QN_MF_END, and the
// first popup also carries QN_MF_GRAYED.
const QN_MENUITEM kPipelineMenu[] = {
    {QN_MF_POPUP | QN_MF_GRAYED, 0, "Roi"},
    {0, Chain::ID_ROI_SET, "Set"},
    {0, Chain::ID_ROI_RESET, "Reset"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Processing"},
    {0, Chain::ID_PERVASIVE, "Pervasive"},
    {0, Chain::ID_SINGLE_THREAD, "Single Thread"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, Chain::ID_CONFIG_QUEUE, "Config Pervasive Queue"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "Help"},
    {0, Chain::ID_HELP_ABOUT, "About"},
    {QN_MF_END, 0, nullptr},
};

const QN_MENU kMenus[] = {{Chain::IDR_MENU, kPipelineMenu, QN_COUNTOF(kPipelineMenu)}};

// The editor's tool tips, by control id.
const QN_STRING kStrings[] = {
    {Chain::IDC_TREE, "ImageProcessor Roster, DBclick to add to pipeline"},
    {Chain::IDC_ADD, "Add selected ImageProcessor to pipeline"},
    {Chain::IDC_LIST, "Pipeline List, processing takes place from top to bottom"},
    {Chain::IDC_REMOVE, "Remove Current Selected Item in Pipeline"},
    {Chain::IDC_INIT, "Init Current Selected Item in Pipeline"},
    {Chain::IDC_CLEAR, "Clear all Item in Pipeline"},
    {Chain::IDC_CONFIG, "Config the current selected ImageProcessor"},
    {Chain::IDC_MOVE, "Move Pipeline Item Up or Down"},
    {Chain::IDC_LOAD, "Load A ImageProcessor DLL"},
    {Chain::IDC_SCAN, "Scan Directory for ImageProcessor DLL"},
    {Chain::IDC_UNLOAD, "Unload the current selected IP-DLL"},
};

// Item counts come from QN_COUNTOF on each table, so a row added needs no count changed. Only the
// chain editor names a menu, IDR_MENU, the one kMenus binds, and only it has a sizing frame.
const QN_DLGTEMPLATE kDialogs[] = {
    {Props::IDD, "Processor Properties", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 225, 144,
     "MS Sans Serif", 8, 0, kProcessorProperties, QN_COUNTOF(kProcessorProperties)},
    {Chain::IDD, "QnPipeline Control", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 249, 161,
     "MS Sans Serif", 8, Chain::IDR_MENU, kPipelineControl, QN_COUNTOF(kPipelineControl)},
};

} // namespace

// Every table goes in with its count; the nullptr, 0 pairs are kinds this module supplies none of.
const QN_RESOURCES kQnCoreResources = {"qncore",          kDialogs, QN_COUNTOF(kDialogs), kMenus,
                                       QN_COUNTOF(kMenus), nullptr,  0,                     kStrings,
                                       QN_COUNTOF(kStrings), nullptr, 0, kPipelineImages,
                                       QN_COUNTOF(kPipelineImages)};
QN_REGISTER_RESOURCES(kQnCoreResources);
