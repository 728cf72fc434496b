#include "QnCommonDlg.h"

CQnCommonDlg::CQnCommonDlg(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_nTemplateId(nIDTemplate), m_bById(1)
{
}

CQnCommonDlg::CQnCommonDlg(const char* lpszTemplateName, CWnd* pParent)
    : CDialog(), m_strTemplateName(lpszTemplateName ? lpszTemplateName : "")
{
    m_pParentWnd = pParent;
}

CQnCommonDlg::CQnCommonDlg() = default;

bool CQnCommonDlg::HasWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }

BOOL CQnCommonDlg::CreateFromTemplateId(UINT nIDTemplate, CWnd* pParent)
{
    if (!m_pszTemplateModule)
        return Create(nIDTemplate, pParent);
    const HINSTANCE module = QnResourceModule(m_pszTemplateModule);
    if (!module)
        return FALSE;
    m_nIDTemplate = nIDTemplate;
    if (pParent)
        m_pParentWnd = pParent;
    return CreateIndirect(QnFindDialog(module, nIDTemplate), m_pParentWnd);
}

int CQnCommonDlg::DoModeless(CWnd* pParent)
{
    if (!HasWindow()) {
        BOOL created;
        if (m_bById == 1) {
            created = CreateFromTemplateId(m_nTemplateId, pParent);
        } else {
            if (m_strTemplateName.IsEmpty())
                return 0;
            created = Create(static_cast<LPCTSTR>(m_strTemplateName), pParent);
        }
        if (!created)
            return created;
    }
    ShowWindow(SW_SHOW);
    return 1;
}

int CQnCommonDlg::DoModeless(UINT nIDTemplate, CWnd* pParent)
{
    if (HasWindow()) {
        ShowWindow(SW_SHOW);
        return 1;
    }
    return CreateFromTemplateId(nIDTemplate, pParent);
}

void CQnCommonDlg::SaveConfig(CArchive& ar)
{
    int left = 0, top = 0, width = 0, height = 0;
    if (HasWindow()) {
        ShowWindow(SW_SHOWNORMAL);
        CRect r;
        GetWindowRect(&r);
        left = r.left;
        top = r.top;
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    ar << left << top << width << height;
}

void CQnCommonDlg::LoadConfig(CArchive& ar)
{
    ar >> m_nSavedLeft >> m_nSavedTop >> m_nSavedWidth >> m_nSavedHeight;
    Reposition();
}

// A record saved before the dialog had a window holds an empty rectangle:
// moving there would shrink an open dialog to nothing while it still counts
// as shown, so the window stays where it is.
void CQnCommonDlg::Reposition()
{
    if (HasWindow() && m_nSavedWidth > 0 && m_nSavedHeight > 0)
        MoveWindow(m_nSavedLeft, m_nSavedTop, m_nSavedWidth, m_nSavedHeight, TRUE);
}
