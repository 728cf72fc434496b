/*
 * Asks for a line of space-separated parameters, with a title and info text that can be set before
 * or after the window exists. Apply accepts the text only when its token count equals the expected
 * count, or accepts any text when that count is -1. Accepted text is stored in a mutex-guarded
 * buffer, which GetBufferValue reads and the config archive saves. The info field and the controls
 * below it are resized to fit the text.
 */
#include "ParameterDlg.h"
#include "QnCommonDlgIds.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CParameterDlg, CQnCommonDlg)
ON_COMMAND(IDC_PARAM_APPLY, OnApply)
END_MESSAGE_MAP()

CParameterDlg::CParameterDlg(CWnd* pParent) : CQnCommonDlg(IDD_PARAMETER_DLG, pParent) {}

void CParameterDlg::SetTitle(const char* title) { m_strTitle = title ? title : ""; }

void CParameterDlg::SetInfoText(const char* text)
{
    m_strInfo = text ? text : "";
    if (HasWindow()) {
        SetDlgItemText(IDC_PARAM_INFO, m_strInfo);
        FitInfoText();
    }
}

void CParameterDlg::FitInfoText()
{
    // The template's field holds four lines; the usual text is one, which
    // left the lower half of the dialog empty.
    CWnd* info = GetDlgItem(IDC_PARAM_INFO);
    if (!info)
        return;
    CRect box;
    info->GetWindowRect(&box);
    ScreenToClient(&box);
    CClientDC dc(info);
    CFont font;
    font.CreatePointFont(80, "MS Shell Dlg");
    CFont* old = dc.SelectObject(&font);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    CRect text(0, 0, box.Width(), 0);
    if (!m_strInfo.IsEmpty())
        dc.DrawText(m_strInfo, &text, DT_CALCRECT | DT_WORDBREAK);
    dc.SelectObject(old);
    // The needed height is at least one line plus 2 pixels. For example, text 13 high in a field
    // 54 high gives a change of -39, which shrinks the field and lifts the buttons and the dialog
    // by 39.
    const int change = std::max<int>(text.Height(), tm.tmHeight) + 2 - box.Height();
    if (change == 0)
        return;
    info->SetWindowPos(nullptr, 0, 0, box.Width(), box.Height() + change, SWP_NOMOVE | SWP_NOZORDER);
    // The Apply and OK buttons move by the same amount, so they stay below the field.
    for (int id : {IDC_PARAM_APPLY, static_cast<int>(IDOK)})
        if (CWnd* button = GetDlgItem(id)) {
            CRect r;
            button->GetWindowRect(&r);
            ScreenToClient(&r);
            button->SetWindowPos(nullptr, r.left, r.top + change, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    CRect client;
    GetClientRect(&client);
    SetWindowPos(nullptr, 0, 0, client.Width(), client.Height() + change, SWP_NOMOVE | SWP_NOZORDER);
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
    // A token is a run of anything but a space, and tabs count as token characters. For example, "
    // a  bc d" gives 3, and null or empty text gives 0.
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
    FitInfoText();
    return TRUE;
}

void CParameterDlg::OnApply()
{
    // Cleared first, so a refused entry leaves m_bValid false for OnOK and OnCancel.
    m_bValid = false;
    CString text;
    GetDlgItemText(IDC_PARAM_EDIT, text);
    // With -1 any text is accepted, empty text included.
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
    // Cancel also applies the text, and closes only when that text is valid.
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
    // Reads the one string that SaveConfig writes after the base record.
    ar >> text;
    SetBuffer(text);
    if (HasWindow())
        SetDlgItemText(IDC_PARAM_EDIT, text);
}
