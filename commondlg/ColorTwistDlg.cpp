/*
 * Dialog for a colour twist of 16 cells plus an offset and a scale. Applying reads the offset and
 * scale, then the cells, into members guarded by m_lock, so GetColorTwist and Offset can copy them
 * from another thread. The config holds the base record and then the 16 cells.
 */
#include "ColorTwistDlg.h"
#include "QnCommonDlgIds.h"

#include <cstdlib>

BEGIN_MESSAGE_MAP(CColorTwistDlg, CQnCommonDlg)
ON_COMMAND(IDC_CT_APPLY, OnApply)
END_MESSAGE_MAP()

CColorTwistDlg::CColorTwistDlg(CWnd* pParent) : CQnCommonDlg(IDD_COLOR_TWIST, pParent) {}

IplColorTwist CColorTwistDlg::GetColorTwist() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_twist;
}

int CColorTwistDlg::Offset() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nOffset;
}

int CColorTwistDlg::ReadCell(int i) const
{
    CString text;
    GetDlgItemText(IDC_CT_CELL0 + i, text);
    // atoi gives 0 for text that is not a number.
    return std::atoi(text);
}

void CColorTwistDlg::PullOffsetAndScale()
{
    int offset = Offset();
    int scale = m_nScale;
    // Each field is read alone: a refused entry keeps that field's last value and does not stop
    // the other field being read.
    for (auto [id, field] : {std::pair<int, int*>{IDC_CT_OFFSET, &offset}, {IDC_CT_SCALE, &scale}}) {
        CDataExchange dx(this, TRUE);
        int v = *field;
        try {
            DDX_Text(&dx, id, v);
            *field = v;
        } catch (CUserException* e) {
            e->Delete();
        }
    }
    m_nScale = scale;
    std::lock_guard<std::mutex> lock(m_lock);
    m_nOffset = offset;
}

void CColorTwistDlg::TakeCells()
{
    IplColorTwist twist{};
    for (int i = 0; i < 16; ++i)
        twist.data[i] = ReadCell(i);
    // Uses the scale just pulled, so PullOffsetAndScale must run first, as OnApply orders it.
    twist.scalingValue = m_nScale;
    std::lock_guard<std::mutex> lock(m_lock);
    m_twist = twist;
}

BOOL CColorTwistDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    SetDlgItemInt(IDC_CT_OFFSET, static_cast<UINT>(Offset()), TRUE);
    SetDlgItemInt(IDC_CT_SCALE, static_cast<UINT>(m_nScale), TRUE);
    // As designed, the cells start at 0 whatever the record holds.
    for (int i = 0; i < 16; ++i)
        SetDlgItemText(IDC_CT_CELL0 + i, "0");
    return TRUE;
}

void CColorTwistDlg::OnOK() { OnApply(); }

void CColorTwistDlg::OnApply()
{
    PullOffsetAndScale();
    TakeCells();
}

void CColorTwistDlg::SaveConfig(CArchive& ar)
{
    if (HasWindow())
        PullOffsetAndScale();
    CQnCommonDlg::SaveConfig(ar);
    const IplColorTwist twist = GetColorTwist();
    for (int i = 0; i < 16; ++i)
        ar << (HasWindow() ? ReadCell(i) : twist.data[i]);
}

void CColorTwistDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    // Starts from the current twist, so scalingValue and the other non-cell fields are kept.
    IplColorTwist twist = GetColorTwist();
    for (int& v : twist.data)
        ar >> v;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_twist = twist;
    }
    if (HasWindow()) {
        for (int i = 0; i < 16; ++i)
            SetDlgItemInt(IDC_CT_CELL0 + i, static_cast<UINT>(twist.data[i]), TRUE);
        PullOffsetAndScale();
        TakeCells();
    }
}
