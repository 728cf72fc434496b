// The network view's dialogs: the network set-up and the neuron inspector.
#pragma once

#include "KivoUtil.h"

class CKivoRecognizer;
class CNeuralNet;
class CNeuron;

// The caller presets the four counts, and m_forced, before DoModal and reads them back afterwards;
// OnOK builds the network through the recognizer.
class CBpnSetupDlg : public CKivoDialog {
public:
    explicit CBpnSetupDlg(CKivoRecognizer* pRecognizer, CWnd* pParent = nullptr);

    int m_hidden = 0;
    int m_inputHeight = 0;
    int m_inputWidth = 0;
    int m_outputs = 0;
    // Forced: the network must be made; only OK ends the dialog.
    BOOL m_forced = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnLoadFromFile();
    DECLARE_MESSAGE_MAP()

private:
    // Not owned and may be null; OK then only validates the counts and returns them.
    CKivoRecognizer* m_pRecognizer;
};

// Inspector for neuron m_id of m_pNet; the constructor fills the value members from that neuron.
class CNeuronInspectorDlg : public CKivoDialog {
public:
    CNeuronInspectorDlg(CNeuralNet* pNet, int id, CWnd* pParent = nullptr);

    CNeuralNet* m_pNet;
    int m_id;
    // Null when the net has no such neuron; after a type change on OK it points to the
    // replacement.
    CNeuron* m_pNeuron;
    double m_activation = 0, m_activationGradient = 0, m_alpha = 0, m_beta = 0, m_biasDelta = 0, m_bias = 0;
    BOOL m_frozen = FALSE;
    double m_input = 0;
    BOOL m_showAxons = FALSE;
    int m_type = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
