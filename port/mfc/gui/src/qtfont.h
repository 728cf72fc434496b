// Qt fonts standing for the layer's realised fonts, so Qt's widgets show
// text in the same face file at the same em size as the layer's own text.
// Private; GUI thread only (Qt's font database is not thread-safe).
#pragma once

#include "qnmfcgui/gditypes.h"

#include <QFont>

struct QN_DLGTEMPLATE;

namespace qn::gui {

QFont QtFontFor(const LOGFONT& lf);

// Gives the window's widget, and so every control made in it afterwards,
// the template's font. Call before the controls are made: some size
// themselves by their font when created.
void ApplyTemplateFont(HWND hwnd, const QN_DLGTEMPLATE* t);

} // namespace qn::gui
