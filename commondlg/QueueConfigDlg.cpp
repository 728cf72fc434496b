/*
 * Dialog for a queue's limits: DoDataExchange moves max size (checked 1 to 5000), wait times
 * (checked -1 to 5000) and the unlimited-wait box between the controls and the members.
 */
#include "QueueConfigDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CQueueConfigDlg, CQnCommonDlg)
ON_COMMAND(IDC_QC_WAIT_UNLIMIT, OnWaitUnlimit)
END_MESSAGE_MAP()

CQueueConfigDlg::CQueueConfigDlg(CWnd* pParent) : CQnCommonDlg(IDD_QUEUE_CONFIG, pParent) {}

void CQueueConfigDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_QC_MAXSIZE, m_nMaxSize);
    DDV_MinMaxInt(pDX, m_nMaxSize, 1, 5000);
    DDX_Text(pDX, IDC_QC_WAITTIMES, m_nWaitTimes);
    DDV_MinMaxInt(pDX, m_nWaitTimes, -1, 5000);
    DDX_Check(pDX, IDC_QC_WAIT_UNLIMIT, m_bWaitUnlimit);
}

void CQueueConfigDlg::OnWaitUnlimit()
{
    // Reads the box's live state, since m_bWaitUnlimit only changes when data is exchanged.
    const bool unlimited = IsDlgButtonChecked(IDC_QC_WAIT_UNLIMIT) == BST_CHECKED;
    GetDlgItem(IDC_QC_WAITTIMES)->EnableWindow(!unlimited);
}
