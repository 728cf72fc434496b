/*
 * Edits an image queue's limits: a maximum size, and a wait given as a count and a period in
 * milliseconds. Each limit has a check box that lifts it. Data exchange moves the values between
 * members and controls, and every click on a check box greys out the edit that its box makes
 * irrelevant.
 */
#include "ImageQueueConfigDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CImageQueueConfigDlg, CDialog)
ON_COMMAND(IDC_IQ_UNLIMIT_SIZE, OnCheckClicked)
ON_COMMAND(IDC_IQ_WAIT_NOLIMIT, OnCheckClicked)
END_MESSAGE_MAP()

CImageQueueConfigDlg::CImageQueueConfigDlg(CWnd* pParent) : CDialog(IDD_IMAGE_QUEUE_CONFIG, pParent) {}

void CImageQueueConfigDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_IQ_MAXSIZE, m_nMaxSize);
    DDV_MinMaxUInt(pDX, m_nMaxSize, 1, 36500);
    DDX_Text(pDX, IDC_IQ_WAITTIMES, m_nWaitTimes);
    DDX_Text(pDX, IDC_IQ_WAITMS, m_dwWaitMilliSec);
    DDV_MinMaxDWord(pDX, m_dwWaitMilliSec, 1, 60000);
    DDX_Check(pDX, IDC_IQ_UNLIMIT_SIZE, m_bUnlimitSize);
    DDX_Check(pDX, IDC_IQ_WAIT_NOLIMIT, m_bWaitNoLimit);
}

BOOL CImageQueueConfigDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    EnableEdits();
    return TRUE;
}

void CImageQueueConfigDlg::OnCheckClicked() { EnableEdits(); }

void CImageQueueConfigDlg::EnableEdits()
{
    // Reads the live check state of the control rather than the member, because the member changes
    // only during data exchange.
    const auto checked = [this](int id) { return static_cast<CButton*>(GetDlgItem(id))->GetCheck() == BST_CHECKED; };
    GetDlgItem(IDC_IQ_MAXSIZE)->EnableWindow(!checked(IDC_IQ_UNLIMIT_SIZE));
    GetDlgItem(IDC_IQ_WAITTIMES)->EnableWindow(!checked(IDC_IQ_WAIT_NOLIMIT));
}
