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
// A read-only multi-line edit with id 1020 on the left and a static with id 1018 beside it, the id
// the About box's first static also uses.
const QN_DLGITEM kProcessControlItems[] = {
    {"Edit", "", 1020, 4, 3, 280, 30, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER, nullptr},
    {"Static", "", 1018, 290, 3, 36, 30, SS_CENTER, nullptr},
};
// Item counts come from QN_COUNTOF. The bar's template is a captionless child 329 x 36 units, just
// wide enough for the static that ends at 290 + 36 = 326.
const QN_DLGTEMPLATE kDialogs[] = {
    {130, "About QuillonCAD", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 256, 64, "MS Sans Serif", 8,
     0, kAboutItems, QN_COUNTOF(kAboutItems)},
    {IDD_PROCESS_CONTROL, "", WS_CHILD, 0, 0, 329, 36, "MS Sans Serif", 8, 0, kProcessControlItems,
     QN_COUNTOF(kProcessControlItems)},
};

// Sent by Ctrl+Z and Alt+Backspace; no menu or toolbar entry in this file carries it.
constexpr UINT kEditUndo = 57643;

// A popup opens a level; an end marker closes it.
#define QN_MENU_END {QN_MF_END, 0, nullptr}

// Read as a tree: each QN_MF_POPUP opens a level that lasts to its matching QN_MENU_END, so the
// Priority popup inside Processor needs its own end before Processor continues. Separators count
// as items, so File holds 17 and Processor 7.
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
    {QN_MF_POPUP, 0, "&Pipeline"},
    {0, ID_PIPELINE_RUN, "Run"},
    {0, ID_PIPELINE_STOP, "Stop"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_PIPELINE_PAUSE, "Pause"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "P&rocessor"},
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
    {QN_MF_POPUP, 0, "&Link"},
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

// One popup holding both processor and link commands, with its own copy of the nested Priority
// popup; Properties and Config use the _CTX ids, which have their own strings below.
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

// Zeros are separators: 18 entries, 4 of them 0, leave 14 buttons. DrawStrip gives separators no
// cell, so the strip in kImages is 19 * 14 pixels wide, and a new button means widening that
// entry.
const UINT kToolbarButtons[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE, 0,
    ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, 0, ID_PIPELINE_RUN, ID_PIPELINE_STOP, ID_PIPELINE_PAUSE, 0,
    ID_TOOLBAR_UNUSED, ID_APP_ABOUT,
};
// Each id gets one 16-pixel cell in the second strip; there are 27 entries and no zeros, matching
// the 16 * 27 width in kImages.
const UINT kMenuIconIds[] = {
    57600, 57601, 57603, 57635, 57634, 57637, 57607, 57664, 57609, 32840, 32841, 32842, 32772, 32801,
    32809, 32785, 32795, 32794, 57665, 32782, 32793, 32784, 32786, 32789, 32820, 32844, 32857,
};
// Cell width and height per toolbar, 19 x 21 and 16 x 15; these must agree with DrawStrip's W
// argument and the height of the matching kImages entry.
const QN_TOOLBAR kToolbars[] = {
    {IDR_MAINFRAME, 19, 21, kToolbarButtons, QN_COUNTOF(kToolbarButtons), IDR_MAINFRAME},
    {IDR_TOOLBAR_ICONS, 16, 15, kMenuIconIds, QN_COUNTOF(kMenuIconIds), IDR_TOOLBAR_ICONS},
};

// A command's string is a status-bar prompt, a newline, then the tooltip. The main frame's string
// is a run of newline-separated fields; an empty field keeps its place between two newlines.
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

// Toolbar and menu pictures: one small pictogram per command, drawn on a
// 16 x 16 design grid scaled to the strip's cell. 0x00C0C0C0 is the button
// face, which the toolbar replaces by the face colour.
class CCell {
public:
    // px is the whole strip, stride its width in pixels, x0 the cell's first column and w x h the
    // cell's size. Every drawing call takes 16 x 16 grid units that X and Y scale to pixels.
    CCell(DWORD* px, int stride, int x0, int w, int h) : m_px(px), m_stride(stride), m_x0(x0), m_w(w), m_h(h) {}
    void Fill(int l, int t, int r, int b, DWORD c)
    {
        // Half-open in grid units: in a 19-pixel cell, l = 3 and r = 13 cover columns 3 * 19 / 16
        // = 3 up to, but not including, 13 * 19 / 16 = 15.
        for (int y = Y(t); y < Y(b); ++y)
            for (int x = X(l); x < X(r); ++x)
                Put(x, y, c);
    }
    void Frame(int l, int t, int r, int b, DWORD c)
    {
        // Draws on the last pixels inside the same half-open rectangle as Fill, X(r) - 1 and Y(b)
        // - 1, so a Frame with a Fill's bounds outlines exactly that fill.
        for (int x = X(l); x < X(r); ++x) {
            Put(x, Y(t), c);
            Put(x, Y(b) - 1, c);
        }
        for (int y = Y(t); y < Y(b); ++y) {
            Put(X(l), y, c);
            Put(X(r) - 1, y, c);
        }
    }
    void Line(int x0, int y0, int x1, int y1, DWORD c)
    {
        int ax = X(x0), ay = Y(y0);
        const int bx = X(x1), by = Y(y1);
        // dy is kept negative so that one error term serves every direction, as in the all-octant
        // form of Bresenham's algorithm.
        const int dx = bx > ax ? bx - ax : ax - bx, sx = ax < bx ? 1 : -1;
        const int dy = by > ay ? ay - by : by - ay, sy = ay < by ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Put(ax, ay, c);
            Put(ax + 1, ay, c);
            // The end test follows the plot, so the end point is always drawn and a zero-length
            // line plots one point (two pixels wide, like every stroke).
            if (ax == bx && ay == by)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                ax += sx;
            }
            if (e2 <= dx) {
                err += dx;
                ay += sy;
            }
        }
    }
    // Tests every pixel of the cell, mapping it back to grid units and keeping it when within r of
    // (cx, cy). In a 16-wide cell, Disc(8, 8, 2) covers columns 6 to 10 on the row whose grid y is
    // 8.
    void Disc(int cx, int cy, int r, DWORD c)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const int gx = x * 16 / m_w - cx, gy = y * 16 / m_h - cy;
                if (gx * gx + gy * gy <= r * r)
                    Put(x, y, c);
            }
    }
    // A triangle pointing right, filling (l, t, r, b).
    void Play(int l, int t, int r, int b, DWORD c)
    {
        for (int y = Y(t); y < Y(b); ++y) {
            // Row length grows linearly to the middle row and shrinks after it, putting the tip at
            // mid-height. Play(4, 2, 13, 14) in a 19 x 21 cell gives rows 2 to 17 with half = 8,
            // and row 10 has d = 8, spanning all 11 columns.
            const int half = (Y(b) - Y(t)) / 2;
            const int d = y - Y(t) <= half ? y - Y(t) : Y(b) - 1 - y;
            // half is 0 when the band is under two rows tall; dividing by 1 then avoids a division
            // by zero.
            const int len = (X(r) - X(l)) * d / (half ? half : 1);
            for (int x = X(l); x < X(l) + len; ++x)
                Put(x, y, c);
        }
    }

private:
    int X(int g) const { return g * m_w / 16; }
    int Y(int g) const { return g * m_h / 16; }
    void Put(int x, int y, DWORD c)
    {
        // Clipping keeps every stroke, including Line's extra right pixel and large discs, inside
        // this cell and out of its neighbours in the strip.
        if (x >= 0 && x < m_w && y >= 0 && y < m_h)
            m_px[y * m_stride + m_x0 + x] = c;
    }
    DWORD* m_px;
    int m_stride, m_x0, m_w, m_h;
};

// None of these equals the 0x00C0C0C0 face value, so no painted pixel is taken for the button
// face.
constexpr DWORD kInk = 0x00000000u, kWhite = 0x00FFFFFFu, kRed = 0x00D02020u, kGreen = 0x0020A020u,
                kBlue = 0x002040C0u, kYellow = 0x00F0D040u, kCyan = 0x0000C8C8u, kGrey = 0x00808080u,
                kBrown = 0x00A06030u;

void Page(CCell& c, int l, int t, int r, int b)
{
    c.Fill(l, t, r, b, kWhite);
    c.Frame(l, t, r, b, kInk);
}

void DrawGlyph(CCell& c, UINT id)
{
    // Ids that share a case share a picture; an id with no case falls to the grey disc at the end,
    // so every cell gets a picture.
    switch (id) {
    case ID_FILE_NEW:
        Page(c, 3, 1, 13, 15);
        break;
    case ID_FILE_OPEN:
        c.Fill(1, 4, 15, 14, kYellow);
        c.Frame(1, 4, 15, 14, kInk);
        c.Fill(1, 2, 7, 4, kYellow);
        break;
    case ID_FILE_SAVE:
        c.Fill(2, 2, 14, 14, kBlue);
        c.Fill(4, 2, 12, 7, kWhite);
        c.Fill(5, 10, 11, 14, kGrey);
        break;
    case ID_EDIT_CUT:
        c.Line(3, 2, 11, 11, kInk);
        c.Line(12, 2, 4, 11, kInk);
        c.Disc(4, 12, 2, kRed);
        c.Disc(11, 12, 2, kRed);
        break;
    case ID_EDIT_COPY:
        Page(c, 1, 1, 10, 11);
        Page(c, 6, 5, 15, 15);
        break;
    case ID_EDIT_PASTE:
        c.Fill(2, 2, 12, 15, kBrown);
        c.Fill(5, 1, 9, 3, kGrey);
        Page(c, 7, 6, 15, 15);
        break;
    case ID_EDIT_DELETE:
    case ID_LINK_REMOVE:
        c.Line(3, 3, 12, 12, kRed);
        c.Line(12, 3, 3, 12, kRed);
        break;
    case ID_FILE_PRINT:
        Page(c, 4, 1, 12, 7);
        c.Fill(1, 7, 15, 13, kGrey);
        c.Frame(1, 7, 15, 13, kInk);
        break;
    case ID_FILE_PRINT_PREVIEW:
        Page(c, 1, 1, 10, 14);
        c.Disc(10, 9, 4, kCyan);
        c.Line(12, 12, 15, 15, kInk);
        break;
    case ID_PIPELINE_RUN:
        c.Play(4, 2, 13, 14, kGreen);
        break;
    case ID_PIPELINE_STOP:
        c.Fill(3, 3, 13, 13, kRed);
        break;
    case ID_PIPELINE_PAUSE:
        c.Fill(3, 3, 7, 13, kBlue);
        c.Fill(9, 3, 13, 13, kBlue);
        break;
    case ID_APP_ABOUT:
        c.Disc(8, 8, 6, kBlue);
        c.Fill(7, 7, 9, 12, kWhite);
        c.Fill(7, 4, 9, 6, kWhite);
        break;
    case ID_HELP_CONTENTS:
    case ID_TOOLBAR_UNUSED:
        c.Disc(8, 8, 6, kYellow);
        c.Fill(7, 10, 9, 12, kInk);
        c.Line(6, 5, 9, 8, kInk);
        break;
    case ID_PROC_CONFIG:
    case ID_PROC_CONFIG_CTX:
        c.Disc(8, 8, 6, kGrey);
        c.Disc(8, 8, 2, kWhite);
        break;
    case ID_PROC_PROPERTIES:
    case ID_PROC_PROPERTIES_CTX:
        Page(c, 3, 1, 13, 15);
        c.Line(5, 5, 11, 5, kBlue);
        c.Line(5, 8, 11, 8, kBlue);
        c.Line(5, 11, 9, 11, kBlue);
        break;
    case ID_LINK_RESETALL:
    case ID_LINK_SETDEFAULT:
    case ID_LINK_CONFIG:
        c.Line(1, 12, 6, 4, kCyan);
        c.Line(6, 4, 10, 12, kCyan);
        c.Line(10, 12, 15, 4, kCyan);
        if (id != ID_LINK_RESETALL)
            c.Disc(8, 8, 2, kInk);
        break;
    case ID_PROC_REMOVELINKS:
        c.Fill(5, 4, 11, 12, kWhite);
        c.Frame(5, 4, 11, 12, kInk);
        c.Line(1, 8, 4, 8, kRed);
        c.Line(12, 8, 15, 8, kRed);
        break;
    case ID_APP_EXIT:
        c.Fill(4, 1, 12, 15, kBrown);
        c.Disc(10, 8, 1, kYellow);
        break;
    case ID_FILE_LOADDLL:
        c.Fill(2, 5, 14, 14, kYellow);
        c.Frame(2, 5, 14, 14, kInk);
        c.Line(8, 1, 8, 9, kGreen);
        break;
    case ID_FILE_SCANDLL:
        c.Disc(6, 6, 5, kCyan);
        c.Line(9, 9, 15, 15, kInk);
        break;
    default:
        c.Disc(8, 8, 3, kGrey);
        break;
    }
}

// The id array, entry count and cell width are template arguments, so the function keeps the same
// (px, w, h) signature as DrawSplash and DrawTreeImages and can sit in kImages beside them.
template <const UINT* Ids, int Count, int W>
void DrawStrip(DWORD* px, int w, int h)
{
    // Every pixel starts as the face value, so anything a glyph leaves unpainted takes the
    // toolbar's face colour.
    for (int i = 0; i < w * h; ++i)
        px[i] = 0x00C0C0C0u;
    int cell = 0;
    for (int i = 0; i < Count; ++i) {
        // Separators take no cell: in kToolbarButtons the three zeros before Run, entry 12, put it
        // in cell 9, starting at column 9 * 19 = 171.
        if (Ids[i] == 0)
            continue;
        CCell c(px, w, cell * W, W, h);
        DrawGlyph(c, Ids[i]);
        ++cell;
    }
}

// Tree pictures, 16 x 16 each on white (the mask colour): a plug-in as a
// yellow box with a dark outline, a class as a blue diamond.
void DrawTreeImages(DWORD* px, int w, int h)
{
    // Expects a 32 x 16 image. Left half: a box over columns 2 to 13 and rows 3 to 12 whose border
    // pixels take the darker colour.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            DWORD c = 0x00FFFFFFu;
            if (x < 16) {
                if (x >= 2 && x <= 13 && y >= 3 && y <= 12)
                    c = (x == 2 || x == 13 || y == 3 || y == 12) ? 0x00404040u : 0x00F0D060u;
            } else {
                // dx and dy are distances from (8, 8) of the right half, so dx + dy <= 6 is a
                // diamond and a sum of exactly 6 its outline; x = 24, y = 2 gives 0 + 6, an
                // outline pixel.
                const int dx = x - 16 - 8 < 0 ? 8 - (x - 16) : x - 16 - 8;
                const int dy = y - 8 < 0 ? 8 - y : y - 8;
                if (dx + dy <= 6)
                    c = dx + dy == 6 ? 0x00102080u : 0x003070E0u;
            }
            px[y * w + x] = c;
        }
    }
}

// The splash picture: a night-blue field with a globe and three nodes wired
// into a pipeline across it.
void DrawSplash(DWORD* px, int w, int h)
{
    // Each channel rises with y from its base: with h = 180, the bottom row's channel shifted by
    // 16 reaches 0x10 + 179 * 0x30 / 180 = 0x3F.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = static_cast<DWORD>(0x10 + y * 0x30 / h) << 16 | static_cast<DWORD>(0x20 + y * 0x40 / h)
                                                                         << 8 |
                            static_cast<DWORD>(0x50 + y * 0x70 / h);
    const int cx = w / 2, cy = h / 2, r = h / 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= r * r)
                px[y * w + x] = ((dx / 9 + dy / 7) % 3 == 0) ? 0x0040A040u : 0x002060D0u;
        }
    // Left edges of three 40 x 30 boxes, at 45, 160 and 275 for w = 360, each on rows h - 46 to h
    // - 17 with a one-pixel outline.
    const int boxes[3] = {w / 8, w / 2 - 20, w - w / 8 - 40};
    for (int b : boxes)
        for (int y = h - 46; y < h - 16; ++y)
            for (int x = b; x < b + 40; ++x)
                px[y * w + x] = (y == h - 46 || y == h - 17 || x == b || x == b + 39) ? 0x00000000u : 0x00FFFFFFu;
    // Row h - 31 is the boxes' middle; the wire runs from the first box's right edge to the last
    // box's left edge, skipping the middle box's 40 columns.
    for (int x = w / 8 + 40; x < w - w / 8 - 40; ++x)
        if (x < w / 2 - 20 || x >= w / 2 + 20)
            px[(h - 31) * w + x] = 0x0000C8C8u;
}

// Each image gives a width, a height and the function that fills its pixels; the sizes must match
// what that function assumes, such as the 32 x 16 tree images and strips of 14 and 27 cells.
const QN_IMAGE kImages[] = {
    {QN_RT_BITMAP, IDB_SPLASH, nullptr, 0, 360, 180, DrawSplash, 0, 0},
    {QN_RT_BITMAP, IDB_TREE_IMAGES, nullptr, 0, 32, 16, DrawTreeImages, 0, 0},
    {QN_RT_BITMAP, IDR_MAINFRAME, nullptr, 0, 19 * 14, 21,
     DrawStrip<kToolbarButtons, QN_COUNTOF(kToolbarButtons), 19>, 0, 0},
    {QN_RT_BITMAP, IDR_TOOLBAR_ICONS, nullptr, 0, 16 * 27, 15, DrawStrip<kMenuIconIds, QN_COUNTOF(kMenuIconIds), 16>,
     0, 0},
};

const QN_RESOURCES kQnCadResources = {"qncad", kDialogs, QN_COUNTOF(kDialogs), kMenus, QN_COUNTOF(kMenus), kAccels,
                                      QN_COUNTOF(kAccels), kStrings, QN_COUNTOF(kStrings), kToolbars,
                                      QN_COUNTOF(kToolbars), kImages, QN_COUNTOF(kImages)};

} // namespace

QN_REGISTER_RESOURCES(kQnCadResources);
