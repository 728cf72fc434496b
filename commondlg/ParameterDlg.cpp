#include "ParameterDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CParameterDlg, CQnCommonDlg)
ON_COMMAND(IDC_PARAM_APPLY, OnApply)
END_MESSAGE_MAP()

CParameterDlg::CParameterDlg(CWnd* pParent) : CQnCommonDlg(IDD_PARAMETER_DLG, pParent) {}

void CParameterDlg::SetTitle(const char* title) { m_strTitle = title ? title : ""; }

void CParameterDlg::SetInfoText(const char* text)
{
    m_strInfo = text ? text : "";
    if (HasWindow())
        SetDlgItemText(IDC_PARAM_INFO, m_strInfo);
}

void CParameterDlg::SetNumberOfParameter(int n) { m_nExpected = n; }

CString CParameterDlg::GetBufferValue() const
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    return m_strBuffer;
}

void CParameterDlg::SetBuffer(const CString& text)
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    m_strBuffer = text;
}

int CParameterDlg::ScanfParm(const char*, ...) { return 1; }

int CParameterDlg::CountTokens(const char* text)
{
    int count = 0;
    bool inToken = false;
    for (const char* p = text; p && *p; ++p) {
        if (*p == ' ') {
            inToken = false;
        } else if (!inToken) {
            inToken = true;
            ++count;
        }
    }
    return count;
}

BOOL CParameterDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    SetDlgItemText(IDC_PARAM_EDIT, GetBufferValue());
    SetDlgItemText(IDC_PARAM_INFO, m_strInfo);
    SetWindowText(m_strTitle);
    return TRUE;
}

void CParameterDlg::OnApply()
{
    m_bValid = false;
    CString text;
    GetDlgItemText(IDC_PARAM_EDIT, text);
    if (m_nExpected == -1 || CountTokens(text) == m_nExpected) {
        SetBuffer(text);
        m_bValid = true;
        return;
    }
    CString message;
    message.Format("Expecting %d parameter(s)", m_nExpected);
    AfxMessageBox(message, MB_OK);
}

void CParameterDlg::OnOK()
{
    OnApply();
    if (m_bValid)
        CQnCommonDlg::OnOK();
}

void CParameterDlg::OnCancel()
{
    OnApply();
    if (m_bValid)
        CQnCommonDlg::OnCancel();
}

void CParameterDlg::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    ar << GetBufferValue();
}

void CParameterDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    CString text;
    ar >> text;
    SetBuffer(text);
    if (HasWindow())
        SetDlgItemText(IDC_PARAM_EDIT, text);
}
