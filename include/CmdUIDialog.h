// CCmdUIDialog: a dialog whose controls are enabled, checked and titled by
// the dialog's own ON_UPDATE_COMMAND_UI handlers while it runs modally.
// Before every continue check of the modal loop each child window, first to
// last, is offered as one command-update target (id: its control id, index:
// its position); children without a handler are left as they are.
//
// Threads: as CDialog (the modal loop runs on the GUI thread).
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CCmdUIDialog : public CDialog {
public:
    CCmdUIDialog(const char* lpszTemplateName, CWnd* pParent = NULL);
    CCmdUIDialog(UINT nIDTemplate, CWnd* pParent = NULL);
    CCmdUIDialog();

    BOOL ContinueModal() override;
};
