/*
 * Edits a colour with three trackbars, one per channel, each fixed at 0 to 255. The three values
 * live in members guarded by m_rgbLock, which Store and ReadRgb take, so each triple is read and
 * written as a whole. PullPositions copies the bars into the members and PushPositions does the
 * reverse. GetRgb, SetRgb and LoadConfig pick the direction, and they touch the bars only while a
 * window exists.
 */
#include "RgbSliderDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CRgbSliderDlg, CQnCommonDlg)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CRgbSliderDlg::CRgbSliderDlg(CWnd* pParent) : CQnCommonDlg(IDD_RGB_SLIDER, pParent) {}

CSliderCtrl* CRgbSliderDlg::Bar(int id) const { return static_cast<CSliderCtrl*>(GetDlgItem(id)); }

void CRgbSliderDlg::SetTitle(const char* title) { m_strTitle = title ? title : ""; }

void CRgbSliderDlg::Store(int r, int g, int b)
{
    std::lock_guard lock(m_rgbLock);
    m_nRed = r;
    m_nGreen = g;
    m_nBlue = b;
}

void CRgbSliderDlg::ReadRgb(int& r, int& g, int& b) const
{
    std::lock_guard lock(m_rgbLock);
    r = m_nRed;
    g = m_nGreen;
    b = m_nBlue;
}

void CRgbSliderDlg::UpdateCaption()
{
    int r, g, b;
    ReadRgb(r, g, b);
    CString caption;
    caption.Format("%s %d:%d:%d", static_cast<LPCTSTR>(m_strTitle), r, g, b);
    SetWindowText(caption);
}

void CRgbSliderDlg::PullPositions()
{
    Store(Bar(IDC_RGBSLIDER_RED)->GetPos(), Bar(IDC_RGBSLIDER_GREEN)->GetPos(), Bar(IDC_RGBSLIDER_BLUE)->GetPos());
}

void CRgbSliderDlg::PushPositions()
{
    int r, g, b;
    ReadRgb(r, g, b);
    Bar(IDC_RGBSLIDER_RED)->SetPos(r);
    Bar(IDC_RGBSLIDER_GREEN)->SetPos(g);
    Bar(IDC_RGBSLIDER_BLUE)->SetPos(b);
}

BOOL CRgbSliderDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    for (int id : {IDC_RGBSLIDER_RED, IDC_RGBSLIDER_GREEN, IDC_RGBSLIDER_BLUE})
        Bar(id)->SetRange(0, 255, TRUE);
    // Values set before the window existed reach the bars here.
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
    // While a window is open the bars hold the newest values, so they are copied in before
    // reading.
    if (HasWindow())
        PullPositions();
    ReadRgb(r, g, b);
}

void CRgbSliderDlg::SetRgb(int r, int g, int b)
{
    Store(r, g, b);
    if (HasWindow())
        PushPositions();
}

void CRgbSliderDlg::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    int r, g, b;
    ReadRgb(r, g, b);
    ar << r << g << b;
}

void CRgbSliderDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    int r = 0, g = 0, b = 0;
    // Read in the order SaveConfig wrote them, after the base class's record.
    ar >> r >> g >> b;
    Store(r, g, b);
    if (HasWindow()) {
        PushPositions();
        UpdateCaption();
    }
}
