/*
 * Two modal dialogs of the network view. The set-up dialog exchanges image width, image height,
 * hidden count and output count with its edit boxes. On OK it checks them against the network's
 * limits and asks the recognizer to build the network; only a built network, or a null recognizer,
 * closes it with IDOK. When forced, its Cancel button is greyed and Escape is refused. The
 * inspector copies one neuron's fields into its members when constructed, lets the user edit them,
 * and on OK may replace the neuron with one of another type before writing the edited values back.
 */
#include "BpnDialogs.h"

#include "KivoRecognizer.h"
#include "resource.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CBpnSetupDlg, CKivoDialog)
ON_CONTROL(BN_CLICKED, IDC_BPN_LOAD, OnLoadFromFile)
END_MESSAGE_MAP()

CBpnSetupDlg::CBpnSetupDlg(CKivoRecognizer* pRecognizer, CWnd* pParent)
    : CKivoDialog(IDD_BPN_SETUP, pParent), m_pRecognizer(pRecognizer)
{
}

BOOL CBpnSetupDlg::OnInitDialog()
{
    const BOOL r = CKivoDialog::OnInitDialog();
    // Forced: with Cancel greyed, OK is the only button left that can end the dialog; OnCancel
    // also refuses Escape and the close box.
    if (m_forced)
        if (CWnd* cancel = GetDlgItem(IDCANCEL))
            cancel->EnableWindow(FALSE);
    return r;
}

void CBpnSetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CKivoDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SF_INPUT_WIDTH, m_inputWidth);
    DDX_Text(pDX, IDC_SF_INPUT_HEIGHT, m_inputHeight);
    DDX_Text(pDX, IDC_BPN_HIDDEN, m_hidden);
    DDX_Text(pDX, IDC_BPN_OUTPUT, m_outputs);
}

void CBpnSetupDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Negative entries count as zero here so the unsigned products make sense; the check below
    // rejects them anyway. Example: a 16 x 16 image with 6 hidden and 3 outputs gives 256*6 + 6*3
    // = 1554 weights.
    const unsigned long long inputs = static_cast<unsigned long long>(m_inputWidth > 0 ? m_inputWidth : 0) *
                                      static_cast<unsigned long long>(m_inputHeight > 0 ? m_inputHeight : 0);
    const unsigned long long weights =
        inputs * static_cast<unsigned long long>(m_hidden > 0 ? m_hidden : 0) +
        static_cast<unsigned long long>(m_hidden > 0 ? m_hidden : 0) * static_cast<unsigned long long>(m_outputs);
    // Counts go to the network as unsigned numbers: refuse what would wrap
    // or exceed what the network library holds, and keep the dialog up.
    if (m_inputWidth < 1 || m_inputHeight < 1 || m_hidden < 1 || m_outputs < 1 ||
        !KivoInputSizeOk(m_inputWidth, m_inputHeight) || weights > CBackpropagateNeuralNet::kMaxAxons ||
        m_hidden > static_cast<int>(CBackpropagateNeuralNet::kMaxLayerSize)) {
        KivoMessageBoxPrintf("Width, height and hidden size must be at least 1,\nat most %d inputs and %llu weights "
                             "in all",
                             kKivoMaxInputs, static_cast<unsigned long long>(CBackpropagateNeuralNet::kMaxAxons));
        return;
    }
    // Echoes the accepted sizes to the diagnostic console.
    std::printf("%d %d %d %d\n", m_inputWidth, m_inputHeight, m_hidden, m_outputs);
    // A failed Create leaves the dialog open so other sizes can be tried; with no recognizer the
    // values only go back to the caller through the members.
    if (m_pRecognizer && !m_pRecognizer->Create(m_inputWidth, m_inputHeight, m_hidden, m_outputs)) {
        KivoMessageBoxPrintf("The network could not be made");
        return;
    }
    EndDialog(IDOK);
}

void CBpnSetupDlg::OnCancel()
{
    // Escape and the close box come here too: a forced set-up must end with
    // a network made for the document's classes.
    if (m_forced)
        return;
    CKivoDialog::OnCancel();
}

void CBpnSetupDlg::OnLoadFromFile() { AfxMessageBox("Dummy"); }

// A null net, or a null result from Neuron, leaves m_pNeuron null and the value members at their
// defaults.
CNeuronInspectorDlg::CNeuronInspectorDlg(CNeuralNet* pNet, int id, CWnd* pParent)
    : CKivoDialog(IDD_NEURON_INSPECTOR, pParent), m_pNet(pNet), m_id(id), m_pNeuron(pNet ? pNet->Neuron(id) : nullptr)
{
    if (m_pNeuron) {
        // The Get() values are copied as plain doubles for DDX; alpha, beta, the two flags and the
        // type are copied as they are.
        m_activation = m_pNeuron->m_activation.Get();
        m_activationGradient = m_pNeuron->m_activationGradient.Get();
        m_alpha = m_pNeuron->m_alpha;
        m_beta = m_pNeuron->m_beta;
        m_biasDelta = m_pNeuron->m_biasDelta.Get();
        m_bias = m_pNeuron->m_bias.Get();
        m_frozen = m_pNeuron->m_frozen;
        m_input = m_pNeuron->m_input.Get();
        m_showAxons = m_pNeuron->m_showAxons;
        m_type = m_pNeuron->m_type;
    }
}

BOOL CNeuronInspectorDlg::OnInitDialog() { return CKivoDialog::OnInitDialog(); }

void CNeuronInspectorDlg::DoDataExchange(CDataExchange* pDX)
{
    CKivoDialog::DoDataExchange(pDX);
    // The combo box's item index is compared directly with the neuron's type number in OnOK.
    DDX_CBIndex(pDX, IDC_NI_TYPE, m_type);
    DDX_Text(pDX, IDC_NI_ACTIVATION, m_activation);
    DDX_Text(pDX, IDC_NI_GRADIENT, m_activationGradient);
    DDX_Text(pDX, IDC_NI_BIAS, m_bias);
    DDX_Text(pDX, IDC_NI_BIAS_DELTA, m_biasDelta);
    DDX_Text(pDX, IDC_NI_ALPHA, m_alpha);
    DDX_Text(pDX, IDC_NI_BETA, m_beta);
    DDX_Text(pDX, IDC_NI_INPUT, m_input);
    DDX_Check(pDX, IDC_NI_FROZEN, m_frozen);
    DDX_Check(pDX, IDC_NI_SHOW_AXONS, m_showAxons);
}

void CNeuronInspectorDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // No neuron to write to: the edits are dropped and the dialog still closes as OK.
    if (!m_pNeuron) {
        EndDialog(IDOK);
        return;
    }
    // The two empty entries have no transfer function: the type stays.
    if (m_type != m_pNeuron->m_type && m_type >= 0 && m_type <= 4) {
        // The writes below must go to the new neuron that ReplaceNeuron returns; a null result
        // keeps them going to the old one.
        if (CNeuron* replaced = m_pNet->ReplaceNeuron(m_id, m_type, 0.0, false))
            m_pNeuron = replaced;
    }
    // Every edited value is written back, changed or not.
    m_pNeuron->m_activation = m_activation;
    m_pNeuron->m_activationGradient = m_activationGradient;
    m_pNeuron->m_alpha = m_alpha;
    m_pNeuron->m_beta = m_beta;
    m_pNeuron->m_biasDelta = m_biasDelta;
    m_pNeuron->m_bias = m_bias;
    m_pNeuron->m_frozen = m_frozen;
    m_pNeuron->m_input = m_input;
    m_pNeuron->m_showAxons = m_showAxons;
    EndDialog(IDOK);
}
