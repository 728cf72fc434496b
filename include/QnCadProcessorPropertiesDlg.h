// CQnCadProcessorPropertiesDlg: the read-only properties of one CAD node
// (id, name, pin counts, description) with an "OK" button that closes and
// a "Config" button that opens the node's own configuration.
//
// "Config" calls the node's ConfigSelf and leaves the dialog open; OK, the
// Escape key and the close box close it, as every dialog's do (the button
// once carried the cancel id, which made Escape open the configuration and
// left a person no key to close the dialog). The dialog never writes
// anything back to the node.
//
// Threads: GUI thread only (DoModal may be called elsewhere as CDialog
// allows). Ownership: the node is borrowed and must outlive the dialog.
#pragma once

#include "qnmfcgui.h"

class CQnCadProcessor;

class AFX_EXT_CLASS CQnCadProcessorPropertiesDlg : public CDialog {
public:
    // Template and control ids, in QnCore's resource table ("qncore").
    enum {
        IDD = 4101,
        IDC_PROC_ID = 4102,
        IDC_PROC_NAME = 4103,
        IDC_PROC_INPUTS = 4104,
        IDC_PROC_OUTPUTS = 4105,
        IDC_PROC_DESCRIPTION = 4106,
        IDC_PROC_CONFIG = 4107,
    };

    CQnCadProcessorPropertiesDlg(CQnCadProcessor* processor, CWnd* pParent = NULL);

    CString m_id;
    CString m_name;
    CString m_inputPins;
    CString m_outputPins;
    CString m_description;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The "Config" button.
    void OnConfig();
    DECLARE_MESSAGE_MAP()

private:
    CQnCadProcessor* m_pProcessor;
};
