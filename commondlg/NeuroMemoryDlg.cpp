/*
 * Moves a network's settings between members and controls: alpha checked to 0..1; width, height
 * and output class count each checked to 1..30000; a mode by list index; and a neighbourhood size
 * with no range check.
 */
#include "NeuroMemoryDlg.h"
#include "QnCommonDlgIds.h"

CNeuroMemoryDlg::CNeuroMemoryDlg(CWnd* pParent) : CQnCommonDlg(IDD_NEURO_MEMORY, pParent) {}

void CNeuroMemoryDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NM_ALPHA, m_dAlpha);
    DDV_MinMaxDouble(pDX, m_dAlpha, 0.0, 1.0);
    DDX_Text(pDX, IDC_NM_HEIGHT, m_nHeight);
    DDV_MinMaxUInt(pDX, m_nHeight, 1, 30000);
    DDX_CBIndex(pDX, IDC_NM_MODE, m_nMode);
    DDX_Text(pDX, IDC_NM_NEIGHBORHOOD, m_nNeighborhoodSize);
    DDX_Text(pDX, IDC_NM_OUTPUTS, m_nOutputClasses);
    DDV_MinMaxUInt(pDX, m_nOutputClasses, 1, 30000);
    DDX_Text(pDX, IDC_NM_WIDTH, m_nWidth);
    DDV_MinMaxUInt(pDX, m_nWidth, 1, 30000);
}
