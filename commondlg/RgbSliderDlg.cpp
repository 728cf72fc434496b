#include "RgbSliderDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CRgbSliderDlg, CQnCommonDlg)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CRgbSliderDlg::CRgbSliderDlg(CWnd* pParent) : CQnCommonDlg(IDD_RGB_SLIDER, pParent) {}

CSliderCtrl* CRgbSliderDlg::Bar(int id) const { return static_cast<CSliderCtrl*>(GetDlgItem(id)); }

void CRgbSliderDlg::SetTitle(const char* title) { m_strTitle = title ? title : ""; }

void CRgbSliderDlg::UpdateCaption()
{
    CString caption;
    caption.Format("%s %d:%d:%d", static_cast<LPCTSTR>(m_strTitle), m_nRed.load(), m_nGreen.load(),
                   m_nBlue.load());
    SetWindowText(caption);
}

void CRgbSliderDlg::PullPositions()
{
    m_nRed = Bar(IDC_RGBSLIDER_RED)->GetPos();
    m_nGreen = Bar(IDC_RGBSLIDER_GREEN)->GetPos();
    m_nBlue = Bar(IDC_RGBSLIDER_BLUE)->GetPos();
}

void CRgbSliderDlg::PushPositions()
{
    Bar(IDC_RGBSLIDER_RED)->SetPos(m_nRed);
    Bar(IDC_RGBSLIDER_GREEN)->SetPos(m_nGreen);
    Bar(IDC_RGBSLIDER_BLUE)->SetPos(m_nBlue);
}

BOOL CRgbSliderDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    for (int id : {IDC_RGBSLIDER_RED, IDC_RGBSLIDER_GREEN, IDC_RGBSLIDER_BLUE})
        Bar(id)->SetRange(0, 255, TRUE);
    PushPositions();
    UpdateCaption();
    return TRUE;
}

void CRgbSliderDlg::OnHScroll(UINT, UINT, CWnd*)
{
    PullPositions();
    UpdateCaption();
}

void CRgbSliderDlg::GetRgb(int& r, int& g, int& b)
{
    if (HasWindow())
        PullPositions();
    r = m_nRed;
    g = m_nGreen;
    b = m_nBlue;
}

void CRgbSliderDlg::SetRgb(int r, int g, int b)
{
    m_nRed = r;
    m_nGreen = g;
    m_nBlue = b;
    if (HasWindow())
        PushPositions();
}

void CRgbSliderDlg::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    ar << m_nRed.load() << m_nGreen.load() << m_nBlue.load();
}

void CRgbSliderDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    int r = 0, g = 0, b = 0;
    ar >> r >> g >> b;
    m_nRed = r;
    m_nGreen = g;
    m_nBlue = b;
    if (HasWindow()) {
        PushPositions();
        UpdateCaption();
    }
}
