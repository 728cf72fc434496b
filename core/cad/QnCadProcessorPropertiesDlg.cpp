/*
 * A modal dialog showing a node's id, name, pin counts and description, copied into strings when
 * the dialog is built. DDX fills the four fields, and OnInitDialog sets the description directly.
 * The Config button is enabled only when the node has a config dialog, and it calls the node's
 * ConfigSelf.
 */
#include "QnCadProcessorPropertiesDlg.h"
#include "QnCadProcessor.h"

BEGIN_MESSAGE_MAP(CQnCadProcessorPropertiesDlg, CDialog)
ON_COMMAND(IDC_PROC_CONFIG, OnConfig)
END_MESSAGE_MAP()

CQnCadProcessorPropertiesDlg::CQnCadProcessorPropertiesDlg(CQnCadProcessor* processor, CWnd* pParent)
    : CDialog(IDD, pParent), m_pProcessor(processor)
{
    // Values are copied once here, so later changes to the node are not shown.
    m_id.Format("%d", processor->IdNumber());
    m_name = processor->Name();
    m_inputPins.Format("%d", processor->NumberOfInputPin());
    m_outputPins.Format("%d", processor->NumberOfOutputPin());
    m_description = processor->GetDescription();
}

void CQnCadProcessorPropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PROC_ID, m_id);
    DDX_Text(pDX, IDC_PROC_NAME, m_name);
    DDX_Text(pDX, IDC_PROC_INPUTS, m_inputPins);
    DDX_Text(pDX, IDC_PROC_OUTPUTS, m_outputPins);
}

BOOL CQnCadProcessorPropertiesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_PROC_DESCRIPTION, m_description);
    if (CWnd* config = GetDlgItem(IDC_PROC_CONFIG))
        config->EnableWindow(m_pProcessor->HasConfigDialog() ? TRUE : FALSE);
    return TRUE;
}

void CQnCadProcessorPropertiesDlg::OnConfig() { m_pProcessor->ConfigSelf(); }
