// CQnVfwCaptureDeviceConfigDlg ("Vfw::Config"): choose the capture device
// of a node, with a live preview, the driver's source, format and
// compression dialogs and the current format line.
//
// Combo positions and driver indexes are kept apart: the list holds only
// the drivers found, and m_driverIdx maps a position to its index.
//
// Threads: GUI thread (modal).
#pragma once

#include "CmdUIDialog.h"
#include "VfwFrameCaptureWnd.h"

enum : UINT {
    IDD_VFW_CONFIG = 5001,
    IDC_VFW_SOURCE = 5003,
    IDC_VFW_FORMAT = 5004,
    IDC_VFW_DEVICE = 5007,
    IDC_VFW_PREVIEW = 5008,
    IDC_VFW_OK = 5009,
    IDC_VFW_FORMATLINE = 3000,
    IDC_VFW_COMPRESSION = 3001,
};

class CQnVfwCaptureDeviceConfigDlg : public CCmdUIDialog {
public:
    explicit CQnVfwCaptureDeviceConfigDlg(CWnd* pParent = NULL);
    ~CQnVfwCaptureDeviceConfigDlg() override;

    int& VfwDeviceIdx() { return m_deviceIdx; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnSelChangeDevice();
    void OnSource();
    void OnImageFormat();
    void OnCompression();
    void OnOkButton();
    void OnUpdateSource(CCmdUI* pCmdUI);
    void OnUpdateImageFormat(CCmdUI* pCmdUI);
    void OnUpdateCompression(CCmdUI* pCmdUI);
    void ShowFormat();
    void StopPreview();
    int PositionOf(int driverIdx) const;

    CComboBox m_deviceList;
    CStatic m_previewArea;
    CStatic m_formatLine;
    CStringArray m_deviceNames;
    CArray<int, int> m_driverIdx;
    CVfwPreviewWnd m_previewWnd;
    int m_deviceIdx;

    DECLARE_MESSAGE_MAP()
};
