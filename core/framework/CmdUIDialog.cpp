/*
 * A dialog that, each time its modal loop asks whether to continue, runs the update-command-UI
 * pass over every child control, so ON_UPDATE_COMMAND_UI handlers keyed by control id set each
 * control's enabled state, check and text directly on the control.
 */
#include "CmdUIDialog.h"

namespace {

// The update state of one dialog control: what a handler sets goes straight
// to the control.
class CDialogControlCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        m_pOther->EnableWindow(bOn);
    }
    void SetCheck(int nCheck) override
    {
        CCmdUI::SetCheck(nCheck);
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(LPCTSTR lpszText) override
    {
        CCmdUI::SetText(lpszText);
        m_pOther->SetWindowText(lpszText);
    }
};

} // namespace

CCmdUIDialog::CCmdUIDialog(const char* lpszTemplateName, CWnd* pParent) : CDialog(lpszTemplateName, pParent) {}

CCmdUIDialog::CCmdUIDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

CCmdUIDialog::CCmdUIDialog() = default;

BOOL CCmdUIDialog::ContinueModal()
{
    // Children are counted first so m_nIndexMax is set before any update runs.
    UINT count = 0;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != NULL; child = ::GetWindow(child, GW_HWNDNEXT))
        ++count;
    CDialogControlCmdUI state;
    state.m_nIndexMax = count;
    UINT index = 0;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != NULL; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* control = CWnd::FromHandle(child);
        if (control != NULL) {
            state.m_pOther = control;
            state.m_nID = static_cast<UINT>(control->GetDlgCtrlID());
            state.m_nIndex = index;
            // FALSE leaves a control that has no update handler as it is instead of disabling it.
            state.DoUpdate(this, FALSE);
        }
        // The index counts every child, wrapped or not, so it follows window order.
        ++index;
    }
    return CDialog::ContinueModal();
}
