/*
 * Edits three atomic channel levels with one trackbar, and the channel combo picks which of red,
 * green and blue the bar shows and writes. OnChannelChanged loads the chosen level into the bar;
 * OnHScroll stores the bar position back into it and refreshes the caption. Range and levels can
 * be set before the window exists, and OnInitDialog and LoadConfig then push them to the controls
 * and reset the selection to red.
 */
#include "RgbLevelDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CRgbLevelDlg, CQnCommonDlg)
ON_WM_HSCROLL()
ON_CONTROL(CBN_SELCHANGE, IDC_RGBLEVEL_CHANNEL, OnChannelChanged)
END_MESSAGE_MAP()

CRgbLevelDlg::CRgbLevelDlg(CWnd* pParent) : CQnCommonDlg(IDD_RGB_LEVEL, pParent) {}

CSliderCtrl* CRgbLevelDlg::Bar() const { return static_cast<CSliderCtrl*>(GetDlgItem(IDC_RGBLEVEL_BAR)); }

CComboBox* CRgbLevelDlg::Channel() const
{
    return static_cast<CComboBox*>(GetDlgItem(IDC_RGBLEVEL_CHANNEL));
}

void CRgbLevelDlg::SetRange(int nMin, int nMax)
{
    m_nMin = nMin;
    m_nMax = nMax;
    // Without a window only the members change; OnInitDialog applies them to the bar.
    if (HasWindow())
        Bar()->SetRange(nMin, nMax, FALSE);
}

void CRgbLevelDlg::UpdateCaption()
{
    CString caption;
    caption.Format("RGB Level %d:%d:%d", m_nRed.load(), m_nGreen.load(), m_nBlue.load());
    SetWindowText(caption);
}

BOOL CRgbLevelDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    Bar()->SetRange(m_nMin, m_nMax, TRUE);
    m_nPos = m_nRed;
    Bar()->SetPos(m_nPos);
    Channel()->SetCurSel(0);
    UpdateCaption();
    return TRUE;
}

void CRgbLevelDlg::OnChannelChanged()
{
    switch (Channel()->GetCurSel()) {
    case CB_ERR:
        return;
    case 0:
        m_nPos = m_nRed;
        break;
    case 1:
        m_nPos = m_nGreen;
        break;
    // Index 2, or any index past it, selects blue.
    default:
        m_nPos = m_nBlue;
        break;
    }
    Bar()->SetPos(m_nPos);
}

void CRgbLevelDlg::OnHScroll(UINT, UINT, CWnd*)
{
    m_nPos = Bar()->GetPos();
    switch (Channel()->GetCurSel()) {
    case CB_ERR:
        return;
    case 0:
        m_nRed = m_nPos;
        break;
    case 1:
        m_nGreen = m_nPos;
        break;
    default:
        m_nBlue = m_nPos;
        break;
    }
    UpdateCaption();
}

void CRgbLevelDlg::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    ar << m_nRed.load() << m_nGreen.load() << m_nBlue.load() << m_nMin << m_nMax;
}

void CRgbLevelDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    int r = 0, g = 0, b = 0;
    // Read in the order SaveConfig wrote them, after the base record: red, green, blue, then the
    // range.
    ar >> r >> g >> b >> m_nMin >> m_nMax;
    m_nRed = r;
    m_nGreen = g;
    m_nBlue = b;
    if (HasWindow()) {
        Bar()->SetRange(m_nMin, m_nMax, TRUE);
        m_nPos = r;
        Bar()->SetPos(m_nPos);
        Channel()->SetCurSel(0);
        UpdateCaption();
    }
}
