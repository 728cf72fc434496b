/*
 * Creates the frame's two docked dialog bars and subclasses their controls into the bars' member
 * objects. It also finds a frame's class list and name box by control id. A selection change in
 * the class list reaches the frame as the View Images command. Either CreateFor returns FALSE when
 * the bar or one of its controls cannot be made.
 */
#include "ClassListBox.h"

#include "resource.h"

#include <cstdio>

// The list's own clicks never reach a handler of ours (the control takes
// them); its notification of the user's choice does, at the bar.
BEGIN_MESSAGE_MAP(CKivoClassBar, CDialogBar)
ON_CONTROL(LBN_SELCHANGE, IDC_CLASS_LIST, OnClassPicked)
END_MESSAGE_MAP()

void CKivoClassBar::OnClassPicked()
{
    // LB_ERR means no entry is selected, so there is no class to show.
    if (m_wndClassList.GetCurSel() == LB_ERR)
        return;
    // SendMessage runs the command before this returns, with the new selection already in place.
    if (CFrameWnd* frame = GetDockingFrame())
        frame->SendMessage(WM_COMMAND, ID_SAMPLE_VIEW_IMAGES, 0);
}

BOOL CKivoClassBar::CreateFor(CFrameWnd* pFrame)
{
    if (!Create(pFrame, IDD_CLASS_BAR, CBRS_RIGHT | CBRS_TOOLTIPS | CBRS_FLYBY, IDC_CLASS_BAR)) {
        std::printf("Failed to create dialog bar m_wndOutputClassesList\n");
        return FALSE;
    }
    if (!m_wndClassList.SubclassDlgItem(IDC_CLASS_LIST, this) || !m_wndClassName.SubclassDlgItem(IDC_CLASS_NAME, this)) {
        std::printf("Fail to Subclass control m_wndOutputClassesList\n");
        return FALSE;
    }
    return TRUE;
}

namespace {

CWnd* ClassBarOf(CWnd* pFrame)
{
    // With no frame given it falls back to the main window; a window without a handle has no
    // children to search.
    if (!pFrame)
        pFrame = AfxGetMainWnd();
    return pFrame && pFrame->GetSafeHwnd() ? pFrame->GetDlgItem(IDC_CLASS_BAR) : nullptr;
}

} // namespace

CListBox* KivoClassListOf(CWnd* pFrame)
{
    CWnd* bar = ClassBarOf(pFrame);
    // dynamic_cast gives null when the item's window object is not a CListBox, for example before
    // the bar has subclassed the control.
    return bar ? dynamic_cast<CListBox*>(bar->GetDlgItem(IDC_CLASS_LIST)) : nullptr;
}

CEdit* KivoClassNameBoxOf(CWnd* pFrame)
{
    CWnd* bar = ClassBarOf(pFrame);
    return bar ? dynamic_cast<CEdit*>(bar->GetDlgItem(IDC_CLASS_NAME)) : nullptr;
}

BOOL CKivoBpnBar::CreateFor(CFrameWnd* pFrame)
{
    if (!Create(pFrame, IDD_BPN_BAR, CBRS_RIGHT | CBRS_TOOLTIPS | CBRS_FLYBY, IDC_BPN_BAR))
        return FALSE;
    if (!m_wndStep.SubclassDlgItem(IDC_BPN_STEP, this) || !m_wndMom.SubclassDlgItem(IDC_BPN_MOM, this) ||
        !m_wndCycle.SubclassDlgItem(IDC_BPN_CYCLE, this) || !m_wndInfo.SubclassDlgItem(IDC_BPN_INFO, this)) {
        std::printf("Fail to Subclass control m_wndBpnControlBar\n");
        return FALSE;
    }
    // The view reads these back as text with atof and atoi when training starts.
    m_wndStep.SetWindowText("0.05");
    m_wndMom.SetWindowText("0.5");
    m_wndCycle.SetWindowText("4000");
    return TRUE;
}
