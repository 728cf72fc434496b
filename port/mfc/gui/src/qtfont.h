// Qt fonts standing for the layer's realised fonts, so Qt's widgets show
// text in the same face file at the same em size as the layer's own text.
// Private; GUI thread only (Qt's font database is not thread-safe).
#pragma once

#include "qnmfcgui/gditypes.h"

#include <QFont>

struct QN_DLGTEMPLATE;

namespace qn::gui {

QFont QtFontFor(const LOGFONT& lf);

// The menus' font: the stock GUI font that owner-drawn menu items select,
// so the bar, plain popup items and owner-drawn ones show one face and size.
QFont MenuFont();

// Gives the window's widget, and so every control made in it afterwards,
// the template's font. Call before the controls are made: some size
// themselves by their font when created.
void ApplyTemplateFont(HWND hwnd, const QN_DLGTEMPLATE* t);

} // namespace qn::gui
