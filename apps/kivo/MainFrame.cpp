#include "MainFrame.h"

#include "KivoBpnView.h"
#include "KivoDoc.h"
#include "KivoSampleView.h"
#include "resource.h"

#include <algorithm>
#include <cstdio>
#include <vector>

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DROPFILES()
ON_COMMAND(ID_FILE_SAVE_LAYOUT, OnSaveLayout)
ON_COMMAND(ID_VIEW_SAMPLE, OnViewSample)
ON_COMMAND(ID_VIEW_BPN, OnViewBpn)
ON_UPDATE_COMMAND_UI(ID_VIEW_SAMPLE, OnUpdateViewSample)
ON_UPDATE_COMMAND_UI(ID_VIEW_BPN, OnUpdateViewBpn)
ON_UPDATE_COMMAND_UI(ID_FILE_NEW, OnUpdateFileNewOpen)
ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, OnUpdateFileNewOpen)
ON_UPDATE_COMMAND_UI_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnUpdateFileNewOpen)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnRecentFile)
ON_UPDATE_COMMAND_UI(IDC_CLASS_BAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(IDC_CLASS_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(IDC_BPN_BAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(IDC_BPN_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(IDC_VIEW_SWITCHER, OnUpdateControlBarMenu)
ON_COMMAND_EX(IDC_VIEW_SWITCHER, OnBarCheck)
END_MESSAGE_MAP()

namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
// Where the window's placement is kept between runs.
constexpr char kSettings[] = "Settings";

} // namespace

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                   CBRS_SIZE_DYNAMIC) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, QN_COUNTOF(kIndicators)))
        return -1;
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);

    if (!m_wndOutputClassesList.CreateFor(this))
        return -1;
    m_wndOutputClassesList.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    DockControlBar(&m_wndOutputClassesList);
    m_wndOutputClassesList.SetWindowText("Output Classes");

    if (!m_wndBpnControlBar.CreateFor(this))
        return -1;
    m_wndBpnControlBar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    DockControlBar(&m_wndBpnControlBar);

    if (!m_wndViewSwitcher.Create(this, IDD_VIEW_SWITCHER, CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY, IDC_VIEW_SWITCHER))
        return -1;

    if (SavedBarStateIsOurs())
        LoadBarState("Kivo");
    if (CMenu* menu = GetMenu())
        menu->EnableMenuItem(4, MF_BYPOSITION | MF_GRAYED);
    m_wndBpnControlBar.EnableWindow(FALSE);
    // Where the user left the window last time, else a comfortable size for
    // all its bars; either before it is first shown.
    if (!LoadWindowPlacement(kSettings))
        MoveWindow(40, 40, 960, 680);
    return 0;
}

// Kept when the user closes the window, even if the save prompt then keeps
// it open: the next close writes it again.
void CMainFrame::OnClose()
{
    SaveWindowPlacement(kSettings);
    CFrameWnd::OnClose();
}

void CMainFrame::OnSaveLayout() { SaveBarState("Kivo"); }

// A state written by this frame names each of its five bars once, on a side
// the bar may dock to. Anything else (a damaged profile, another program's
// "Kivo" state, none at all) is ignored and the bars keep their defaults.
bool CMainFrame::SavedBarStateIsOurs() const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return false;
    const int n = static_cast<int>(app->GetProfileInt("Kivo-Summary", "Bars", 0));
    if (n != 5)
        return false;
    std::vector<UINT> seen;
    for (int i = 0; i < n; ++i) {
        CString section;
        section.Format("Kivo-Bar%d", i);
        const UINT id = app->GetProfileInt(section, "BarID", 0);
        const int side = static_cast<int>(app->GetProfileInt(section, "DockSide", -1));
        const int visible = static_cast<int>(app->GetProfileInt(section, "Visible", -1));
        const bool sideOk = id == IDC_CLASS_BAR || id == IDC_BPN_BAR ? (side == 2 || side == 3)
                            : id == AFX_IDW_STATUS_BAR || id == IDC_VIEW_SWITCHER ? side == 1
                            : id == AFX_IDW_TOOLBAR ? (side >= 0 && side <= 3)
                                                     : false;
        if (!sideOk || (visible != 0 && visible != 1) || std::find(seen.begin(), seen.end(), id) != seen.end())
            return false;
        seen.push_back(id);
    }
    return true;
}

void CMainFrame::SwitchView(UINT id)
{
    if (id == m_nCurrentViewId || (id != ID_VIEW_SAMPLE && id != ID_VIEW_BPN))
        return;
    CView* old = GetActiveView();
    if (old)
        old->SetDlgCtrlID(static_cast<int>(m_nCurrentViewId));
    CMenu* menu = GetMenu();
    if (menu) {
        menu->EnableMenuItem(3, MF_BYPOSITION | MF_GRAYED);
        menu->EnableMenuItem(4, MF_BYPOSITION | MF_GRAYED);
    }
    CRuntimeClass* viewClass = id == ID_VIEW_SAMPLE ? RUNTIME_CLASS(CKivoSampleView) : RUNTIME_CLASS(CKivoBpnView);
    if (menu)
        menu->EnableMenuItem(id == ID_VIEW_SAMPLE ? 3 : 4, MF_BYPOSITION | MF_ENABLED);
    // The old view goes last: a network view stops and joins its trainer
    // when its window is destroyed.
    const UINT oldId = m_nCurrentViewId;
    m_nCurrentViewId = id;
    CView* made = QnReplaceView(this, viewClass, old ? static_cast<UINT>(oldId) : AFX_IDW_PANE_FIRST);
    if (!made) {
        m_nCurrentViewId = oldId;
        if (old)
            old->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
        return;
    }
    made->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
    RecalcLayout();
    DrawMenuBar();
    const bool bpn = id == ID_VIEW_BPN;
    m_wndOutputClassesList.EnableWindow(bpn ? FALSE : TRUE);
    m_wndBpnControlBar.EnableWindow(bpn ? TRUE : FALSE);
}

void CMainFrame::OnViewSample() { SwitchView(ID_VIEW_SAMPLE); }

void CMainFrame::OnViewBpn()
{
    auto* doc = dynamic_cast<CKivoDoc*>(GetActiveDocument());
    if (doc && doc->GetClassCount() > 0)
        SwitchView(ID_VIEW_BPN);
}

void CMainFrame::OnUpdateViewSample(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_nCurrentViewId == ID_VIEW_SAMPLE); }

void CMainFrame::OnUpdateViewBpn(CCmdUI* pCmdUI)
{
    auto* doc = dynamic_cast<CKivoDoc*>(GetActiveDocument());
    pCmdUI->Enable(doc && doc->GetClassCount() > 0);
    pCmdUI->SetCheck(m_nCurrentViewId == ID_VIEW_BPN);
}

// New, Open and the recent files would replace the network under a running
// trainer: none of them while the network view is current.
void CMainFrame::OnUpdateFileNewOpen(CCmdUI* pCmdUI)
{
    if (pCmdUI->m_nID >= ID_FILE_MRU_FILE1 && pCmdUI->m_nID <= ID_FILE_MRU_FILE16)
        AfxGetApp()->OnUpdateRecentFileMenu(pCmdUI);
    if (m_nCurrentViewId == ID_VIEW_BPN)
        pCmdUI->Enable(FALSE);
    else if (pCmdUI->m_nID == ID_FILE_NEW || pCmdUI->m_nID == ID_FILE_OPEN)
        pCmdUI->Enable(TRUE);
}

BOOL CMainFrame::OnRecentFile(UINT)
{
    // TRUE ends the command here; FALSE lets the application open the file.
    return m_nCurrentViewId == ID_VIEW_BPN;
}

void CMainFrame::OnDropFiles(HDROP hDropInfo)
{
    CView* view = GetActiveView();
    if (auto* sample = dynamic_cast<CKivoSampleView*>(view))
        sample->OnDropFiles(hDropInfo);
    else if (auto* bpn = dynamic_cast<CKivoBpnView*>(view))
        bpn->OnDropFiles(hDropInfo);
    else
        ::DragFinish(hDropInfo);
}
