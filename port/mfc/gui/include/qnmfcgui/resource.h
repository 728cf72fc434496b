// The per-module resource registry: dialog templates, menus, accelerators,
// string tables, toolbars, bitmaps, icons and cursors declared as C++ data.
//
// A deliverable describes its resources in one `res/` source with a static
// QN_RESOURCES table and registers it with QN_REGISTER_RESOURCES: the table
// is added when the library is loaded and removed when it is unloaded.
// Lookup is by (module, id), so two modules may use the same ids. Lookup
// with a null module tries the current resource module first, then every
// other module in the order they were registered.
//
// Threads: registration and lookup are safe from any thread. The tables are
// not copied: they must live as long as their module (static data does).
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/wintypes.h"

#include <cstddef>
#include <vector>

// One control of a dialog template. Positions and sizes are dialog units.
// `items` lists the initial strings of a combo or list box, separated by
// '\n' (null for none).
struct QN_DLGITEM {
    const char* cls;   // "Button", "Edit", "Static", "ComboBox", "ListBox", "ScrollBar",
                       // "msctls_trackbar32", "msctls_progress32", "SysTreeView32"
    const char* text;
    int id;
    short x, y, cx, cy;
    DWORD style;       // WS_VISIBLE | WS_CHILD are added when the control is made
    const char* items;
};

// A dialog template. The size is in dialog units; one horizontal unit is
// QN_DLU_BASE_X / 4 pixels and one vertical unit QN_DLU_BASE_Y / 8 pixels,
// fixed so layouts do not change with the machine's fonts.
struct QN_DLGTEMPLATE {
    UINT id;
    const char* caption;
    DWORD style;
    short x, y, cx, cy;
    const char* font;
    int pointSize;
    UINT menu;          // 0: none
    const QN_DLGITEM* items;
    int count;
};
#define QN_DLU_BASE_X 6
#define QN_DLU_BASE_Y 13

// A menu written like the resource compiler's: entries in order, a popup
// opens a level (QN_MF_POPUP) that the next QN_MF_END closes.
#define QN_MF_POPUP 0x0010
#define QN_MF_END 0x0080
#define QN_MF_GRAYED 0x0001
#define QN_MF_CHECKED 0x0008
#define QN_MF_SEPARATOR 0x0800
struct QN_MENUITEM {
    UINT flags;
    UINT id;
    const char* text;
};
struct QN_MENU {
    UINT id;
    const QN_MENUITEM* items;
    int count;
};

struct QN_ACCEL_ENTRY {
    BYTE fVirt;  // FVIRTKEY, FCONTROL, FSHIFT, FALT
    WORD key;
    WORD cmd;
};
struct QN_ACCEL {
    UINT id;
    const QN_ACCEL_ENTRY* entries;
    int count;
};

struct QN_STRING {
    UINT id;
    const char* text;
};

// A toolbar: button size, the command ids in order (0 is a separator) and
// the bitmap strip holding one image per non-separator button.
struct QN_TOOLBAR {
    UINT id;
    int cx, cy;
    const UINT* ids;
    int count;
    UINT bitmap;
};

// Bitmaps, icons and cursors: PNG bytes or a packed DIB (detected by the
// first bytes), or an image drawn by code (`draw` fills width x height
// 0x00RRGGBB pixels, top row first). Cursors have a hot spot.
// Icons and cursors are transparent where a PNG's alpha is below 128, and,
// when drawn by code, where a pixel is QN_TRANSPARENT (any pixel with a
// non-zero top byte). Bitmaps are always opaque.
#define QN_RT_BITMAP 2
#define QN_RT_ICON 3
#define QN_RT_CURSOR 1
#define QN_TRANSPARENT 0xFF000000u
typedef void (*QN_DRAWPROC)(DWORD* pixels, int width, int height);
struct QN_IMAGE {
    UINT type;  // QN_RT_BITMAP, QN_RT_ICON, QN_RT_CURSOR
    UINT id;
    const unsigned char* data;
    std::size_t size;
    int width, height;   // of a drawn image
    QN_DRAWPROC draw;
    int hotX, hotY;
};

struct QN_RESOURCES {
    const char* module;
    const QN_DLGTEMPLATE* dialogs; int dialogCount;
    const QN_MENU* menus; int menuCount;
    const QN_ACCEL* accels; int accelCount;
    const QN_STRING* strings; int stringCount;
    const QN_TOOLBAR* toolbars; int toolbarCount;
    const QN_IMAGE* images; int imageCount;
};

#define QN_COUNTOF(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// The module handle of a registered table (its HINSTANCE in lookups), null
// when no table of that name is registered.
AFX_EXT_CLASS HINSTANCE QnResourceModule(const char* module);
AFX_EXT_CLASS BOOL QnRegisterResources(const QN_RESOURCES* table);
AFX_EXT_CLASS void QnUnregisterResources(const QN_RESOURCES* table);

// Registers a table for as long as the loaded library lives.
struct QnResourceRegistration {
    explicit QnResourceRegistration(const QN_RESOURCES& t) : table(&t) { QnRegisterResources(table); }
    ~QnResourceRegistration() { QnUnregisterResources(table); }
    QnResourceRegistration(const QnResourceRegistration&) = delete;
    QnResourceRegistration& operator=(const QnResourceRegistration&) = delete;
    const QN_RESOURCES* table;
};
#define QN_REGISTER_RESOURCES(table) static QnResourceRegistration qnResourceRegistration_##table(table)

// The resource module that null-module lookups try first (the
// application's by default); returns the previous one.
AFX_EXT_CLASS HINSTANCE AfxSetResourceModule(HINSTANCE module);

// Lookups: null when absent. `module` null searches as described above.
AFX_EXT_CLASS const QN_DLGTEMPLATE* QnFindDialog(HINSTANCE module, UINT id);
AFX_EXT_CLASS const QN_MENU* QnFindMenu(HINSTANCE module, UINT id);
AFX_EXT_CLASS const QN_ACCEL* QnFindAccelerators(HINSTANCE module, UINT id);
AFX_EXT_CLASS const char* QnFindString(HINSTANCE module, UINT id);
AFX_EXT_CLASS const QN_TOOLBAR* QnFindToolBar(HINSTANCE module, UINT id);
AFX_EXT_CLASS const QN_IMAGE* QnFindImage(HINSTANCE module, UINT type, UINT id);

// The menu in the binary MENU resource layout (a zero version and header
// size word each, then per item: WORD flags, WORD id for plain items, the
// text as zero-terminated UTF-16LE; popups carry 0x0010 and no id, the last
// item of each level 0x0080). Empty when the menu is unknown.
AFX_EXT_CLASS std::size_t QnMenuResourceBytes(HINSTANCE module, UINT id, BYTE* buffer, std::size_t size);

// The image as 32-bit 0x00RRGGBB pixels, top row first (false when
// unknown or undecodable).
AFX_EXT_CLASS BOOL QnLoadImagePixels(HINSTANCE module, UINT type, UINT id, int* width, int* height,
                                     DWORD* pixels, std::size_t maxPixels);

// A toolbar strip's bitmap as the toolbar and the menus show it: strips are
// drawn on the classic light-grey face (0x00C0C0C0), which becomes today's
// face colour. False when unknown or undecodable.
AFX_EXT_CLASS BOOL QnLoadToolbarPixels(UINT id, int* width, int* height, std::vector<DWORD>& pixels);

// LoadString: copies the string (truncated to nBufferMax - 1), returns its
// length, 0 when unknown.
AFX_EXT_CLASS int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int nBufferMax);
