// Kivo's main frame: menu, toolbar, status bar, the class bar and the
// network control bar on the right, the view switcher at the bottom, and
// the one view it swaps between the sample view and the network view. The
// window's placement is kept in the profile's "Settings" section when it is
// closed and restored at the next start.
#pragma once

#include "ClassListBox.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() = default;

    // Makes the view of `id` (ID_VIEW_SAMPLE or ID_VIEW_BPN) the frame's
    // view; nothing when it is current already.
    void SwitchView(UINT id);
    UINT CurrentViewId() const { return m_nCurrentViewId; }

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CDialogBar m_wndViewSwitcher;
    CKivoBpnBar m_wndBpnControlBar;
    CKivoClassBar m_wndOutputClassesList;
    UINT m_nCurrentViewId = 32781;

protected:
    bool SavedBarStateIsOurs() const;
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnClose();
    void OnSaveLayout();
    void OnViewSample();
    void OnViewBpn();
    void OnUpdateViewSample(CCmdUI* pCmdUI);
    void OnUpdateViewBpn(CCmdUI* pCmdUI);
    void OnUpdateFileNewOpen(CCmdUI* pCmdUI);
    void OnDropFiles(HDROP hDropInfo);
    BOOL OnRecentFile(UINT nID);
    DECLARE_MESSAGE_MAP()
};
