// What the layer keeps for an application outside the CWinApp object
// (profile names, templates, recent files). Private.
#pragma once

class CWinApp;

namespace qn::gui {

// Drops the application's state: its templates (with their documents) are
// deleted. CWinApp's destructor calls it.
void ForgetAppState(const CWinApp* app);
// Deletes the application's templates (with any document still open) and
// keeps the rest of its state. AfxWinMain calls it before returning.
void ReleaseAppTemplates(const CWinApp* app);
void ForgetProfileNames(const CWinApp* app);

} // namespace qn::gui
