// CQnCadApp: QnCAD's application object: the profile key, four recent
// files and the single-document template joining CQnCadDoc, CMainFrame and
// CQnCadTreeView.
//
// Threads: GUI thread only.
#pragma once

#include "qnmfcgui.h"

class CQnCadApp : public CWinApp {
public:
    CQnCadApp();
    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};
