// The frame's class bar: the list of output classes (unsorted, so an entry's
// position is its class's position) and the box where new names are typed.
#pragma once

#include "qnmfcgui.h"

class CClassListBox : public CListBox {};

// The class bar with its two subclassed controls, docked on the right. A
// class the user picks in the list (click or arrow keys) shows its images:
// View Images goes to the frame.
class CKivoClassBar : public CDialogBar {
public:
    // Creates the bar from its template and subclasses the list and the name
    // box; the message says which step failed.
    BOOL CreateFor(CFrameWnd* pFrame);

    CClassListBox m_wndClassList;
    CEdit m_wndClassName;

protected:
    void OnClassPicked();
    DECLARE_MESSAGE_MAP()
};

// The class list and name box of the frame that shows `pWnd` (or of the
// main window); null when there is no class bar.
CListBox* KivoClassListOf(CWnd* pFrame);
CEdit* KivoClassNameBoxOf(CWnd* pFrame);

// The network control bar: Step, Mom and Cycle boxes, the information text
// and the network commands; created with the presets "0.05", "0.5", "4000".
class CKivoBpnBar : public CDialogBar {
public:
    BOOL CreateFor(CFrameWnd* pFrame);

    CEdit m_wndStep;
    CEdit m_wndMom;
    CEdit m_wndCycle;
    CStatic m_wndInfo;
};
