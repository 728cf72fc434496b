/*
 * Dialog for a memory's settings: image width and height, learning rate, momentum, memory size, a
 * mode chosen by list index, and an optional export file, all moved by data exchange.
 */
#include "KivoMemoryConfigDlg.h"
#include "QnCommonDlgIds.h"

BEGIN_MESSAGE_MAP(CKivoMemoryConfigDlg, CDialog)
ON_COMMAND(IDC_KM_ERASE, OnEraseMemory)
END_MESSAGE_MAP()

CKivoMemoryConfigDlg::CKivoMemoryConfigDlg(CWnd* pParent) : CDialog(IDD_KIVO_MEMORY_CONFIG, pParent) {}

void CKivoMemoryConfigDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_KM_EXPORT_FILE, m_strExportFileName);
    DDX_Text(pDX, IDC_KM_IMAGE_HEIGHT, m_nImageHeight);
    DDX_Text(pDX, IDC_KM_IMAGE_WIDTH, m_nImageWidth);
    DDX_Text(pDX, IDC_KM_LEARNING_RATE, m_dLearningRate);
    DDX_CBIndex(pDX, IDC_KM_MODE, m_nMode);
    DDX_Text(pDX, IDC_KM_MOMENTUM, m_dMomentum);
    DDX_Text(pDX, IDC_KM_MEMORY_SIZE, m_nMemorySize);
    DDX_Check(pDX, IDC_KM_EXPORT, m_bExportMemToFile);
}

// Only raises a flag for the owner to act on; no memory is touched here.
void CKivoMemoryConfigDlg::OnEraseMemory() { m_bEraseMemory = TRUE; }
