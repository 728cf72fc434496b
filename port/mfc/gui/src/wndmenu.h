// Menus of windows that are no frame: the menu bar of a top-level window
// (a dialog's template menu, CWnd::SetMenu) above its client area, and the
// window's system menu. Private; GUI thread only.
#pragma once

#include "qnmfcgui/wintypes.h"

#include <cstddef>

class QWidget;

namespace qn::gui {

HMENU WindowMenu(HWND h);
// Gives a top-level window its menu (null: none) and shows it. A menu the
// window loaded itself (owned) is destroyed with the window.
bool SetWindowMenu(HWND h, HMENU menu, bool owned);
// Shows the top level of the window's menu again (entries added, removed,
// greyed or renamed).
void DrawWindowMenuBar(HWND h);
// Brings the bar's top-level entries in line with the menu when they
// changed (cheap when nothing did).
void SyncWindowMenuBar(HWND h);
// Opens the bar's popup whose mnemonic, or first letter for an entry
// without one, is c (0: the first enabled popup). False when none is.
bool OpenWindowMenuByKey(HWND h, unsigned c);

// The window's system menu (made on first use from its style); revert
// drops the copy and returns null.
HMENU WindowSystemMenu(HWND h, bool revert);
// Shows the system menu at a screen point; the chosen item is posted as
// WM_SYSCOMMAND.
void TrackSystemMenu(HWND h, int x, int y);
// Alt+Space and Alt+- open the system menu of a top-level window with WS_SYSMENU,
// whichever of its controls has the focus (a button would take the space).
void InstallSystemMenuKey(HWND h, QWidget* w);
// Whether the window's system menu greys its close item.
bool SystemCloseGreyed(HWND h);

// Frees what the window's menus hold (DestroyWindow).
void ForgetMenus(HWND h);
std::size_t MenuRecords();

} // namespace qn::gui
