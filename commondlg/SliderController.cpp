#include "SliderController.h"
#include "QnCommonDlgIds.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

BEGIN_MESSAGE_MAP(CSliderController, CQnCommonDlg)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CSliderController::CSliderController(CWnd* pParent) : CQnCommonDlg(IDD_SLIDER_CONTROLLER, pParent) {}

void CSliderController::SetTitle(const char* title) { m_strTitle = title ? title : ""; }

void CSliderController::SetRange(int nMin, int nMax)
{
    m_limitMin = std::min(nMin, nMax);
    m_limitMax = std::max(nMin, nMax);
    ApplyRange(nMin, nMax);
}

void CSliderController::ApplyRange(int nMin, int nMax)
{
    m_nMin = nMin;
    m_nMax = nMax;
    if (HasWindow())
        static_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER_BAR))->SetRange(nMin, nMax, TRUE);
}

void CSliderController::UpdateCaption()
{
    // The caption is "%s::%d"; titles that end in colons of their own
    // ("Erode Iteration Size:", "AngleValue::") leave them to the "::", so
    // the caption never reads ":::1".
    CString title = m_strTitle;
    title.TrimRight(':');
    std::snprintf(m_szCaption, sizeof m_szCaption, "%s::%d", static_cast<LPCTSTR>(title), m_nValue.load());
    SetWindowText(m_szCaption);
}

BOOL CSliderController::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER_BAR));
    bar->SetRange(m_nMin, m_nMax, TRUE);
    bar->SetPos(m_nValue);
    UpdateCaption();
    CString text;
    text.Format("%d", m_nValue.load());
    SetDlgItemText(IDC_SLIDER_EDIT, text);
    return TRUE;
}

void CSliderController::OnHScroll(UINT, UINT, CWnd*)
{
    m_nValue = static_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER_BAR))->GetPos();
    UpdateCaption();
    CString text;
    text.Format("%d", m_nValue.load());
    SetDlgItemText(IDC_SLIDER_EDIT, text);
}

void CSliderController::AcceptNumber(long long n)
{
    if (m_nMin <= n && n <= m_nMax) {
        m_nValue = static_cast<int>(n);
        if (HasWindow()) {
            static_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER_BAR))->SetPos(static_cast<int>(n));
            UpdateCaption();
        }
        return;
    }
    if (HasWindow())
        SetDlgItemText(IDC_SLIDER_EDIT, "");
    std::fputs("value is out of range", stdout);
    std::fflush(stdout);
}

// Enter: the dialog stays open.
void CSliderController::OnOK()
{
    CString text;
    GetDlgItemText(IDC_SLIDER_EDIT, text);
    // Text that is no number reads as 0.
    AcceptNumber(std::strtoll(text, nullptr, 10));
}

void CSliderController::SetValue(int v)
{
    if (!HasWindow()) {
        AcceptNumber(v);
        return;
    }
    CString text;
    text.Format("%d", v);
    SetDlgItemText(IDC_SLIDER_EDIT, text);
    OnOK();
}

void CSliderController::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    ar << m_nValue.load() << m_nMin << m_nMax;
}

void CSliderController::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    int value = 0, nMin = 0, nMax = 0;
    ar >> value >> nMin >> nMax;
    // A record narrows the owner's range at most: a damaged document must not
    // hand the node a value it cannot use, nor the trackbar a range of
    // billions. An inverted range keeps the current one.
    nMin = std::clamp(nMin, m_limitMin, m_limitMax);
    nMax = std::clamp(nMax, m_limitMin, m_limitMax);
    if (nMin > nMax) {
        nMin = m_nMin;
        nMax = m_nMax;
    }
    ApplyRange(nMin, nMax);
    SetValue(std::clamp(value, nMin, nMax));
}
