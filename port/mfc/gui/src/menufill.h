// Showing a layer menu as a Qt menu. Private; GUI thread only.
#pragma once

#include "qnmfcgui/wintypes.h"

#include <functional>

class CCmdTarget;
class CMenu;
class CWnd;
class QMenu;

namespace qn::gui {

// Adds the items of menu h to qmenu. Each action's data is its command id.
// Sub-menus fill themselves when they open, after WM_INITMENUPOPUP to the
// owner; owner-drawn items are measured and drawn by the owner; a key that
// no text item's mnemonic takes goes to the owner as WM_MENUCHAR. When
// `chosen` is set, choosing an item calls it with the command id.
void FillQMenu(QMenu* qmenu, HMENU h, CWnd* owner, const std::function<void(UINT)>& chosen);

// Asks `target`'s update handlers for the state of each command item of a
// popup about to open. An update handler may insert or remove items (the
// recent files): the walk follows the index and count it leaves. Items no
// handler answers are greyed when `disableIfNoHandler` is set.
void UpdatePopupItems(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler);

} // namespace qn::gui
