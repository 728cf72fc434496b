// Controls of a dialog template made on any window (dialogs, dialog bars).
// Private; GUI thread only.
#pragma once

#include "qnmfcgui/resource.h"

#include <memory>
#include <vector>

class CWnd;

namespace qn::gui {

// The template's size in pixels.
SIZE TemplateSize(const QN_DLGTEMPLATE* t);
// Makes the template's controls as children of parent (positions in dialog
// units converted); the objects go to `out`. Controls that cannot be made
// are skipped.
void CreateTemplateControls(CWnd* parent, const QN_DLGTEMPLATE* t, std::vector<std::unique_ptr<CWnd>>& out);

} // namespace qn::gui
