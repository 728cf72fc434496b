/*
 * A modal dialog for choosing a capture device. It lists the drivers found, and the device index
 * is read and written through VfwDeviceIdx. OnInitDialog connects the preview window to the stored
 * index, or to the first driver that connects when the index is -1. After that, the selection,
 * source, format and compression handlers reconnect the driver or reopen its dialogs, and refresh
 * the format line. OK and the close box both stop the preview and disconnect the driver before the
 * dialog ends.
 */
#include "QnVfwCaptureDeviceConfigDlg.h"

#include "QnCoreUtil.h"

#include <cstdlib>
#include <cstring>

namespace {

// Positions and sizes are in dialog units. The IDC_VFW_PREVIEW static holds no text; OnInitDialog
// creates the preview capture window inside it as a child.
const QN_DLGITEM kConfig[] = {
    {"Static", "Device:", -1, 7, 9, 28, 8, SS_LEFT, nullptr},
    {"ComboBox", "", IDC_VFW_DEVICE, 38, 7, 150, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, nullptr},
    {"Static", "", IDC_VFW_PREVIEW, 7, 25, 94, 64, SS_LEFT, nullptr},
    {"Button", "Source", IDC_VFW_SOURCE, 108, 25, 80, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "ImageFormat", IDC_VFW_FORMAT, 108, 42, 80, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Compression", IDC_VFW_COMPRESSION, 108, 59, 80, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDC_VFW_OK, 108, 76, 80, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Static", "", IDC_VFW_FORMATLINE, 7, 94, 181, 8, SS_LEFT, nullptr},
};
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_VFW_CONFIG, "Vfw::Config", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 195, 108, "MS Shell Dlg", 8,
     0, kConfig, QN_COUNTOF(kConfig)},
};
const QN_RESOURCES kTavoSourcesResources = {"TavoSources", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0,
                                            nullptr, 0, nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kTavoSourcesResources);

} // namespace

// The update handlers enable or disable the driver dialog buttons through CCmdUIDialog's command
// UI.
BEGIN_MESSAGE_MAP(CQnVfwCaptureDeviceConfigDlg, CCmdUIDialog)
ON_CONTROL(CBN_SELCHANGE, IDC_VFW_DEVICE, OnSelChangeDevice)
ON_COMMAND(IDC_VFW_SOURCE, OnSource)
ON_COMMAND(IDC_VFW_FORMAT, OnImageFormat)
ON_COMMAND(IDC_VFW_COMPRESSION, OnCompression)
ON_COMMAND(IDC_VFW_OK, OnOkButton)
ON_UPDATE_COMMAND_UI(IDC_VFW_SOURCE, OnUpdateSource)
ON_UPDATE_COMMAND_UI(IDC_VFW_FORMAT, OnUpdateImageFormat)
ON_UPDATE_COMMAND_UI(IDC_VFW_COMPRESSION, OnUpdateCompression)
END_MESSAGE_MAP()

CQnVfwCaptureDeviceConfigDlg::CQnVfwCaptureDeviceConfigDlg(CWnd* pParent)
    : CCmdUIDialog(IDD_VFW_CONFIG, pParent), m_deviceIdx(0)
{
}

CQnVfwCaptureDeviceConfigDlg::~CQnVfwCaptureDeviceConfigDlg() {}

// Linear search from a driver index to its combo position. It returns -1 when the index is not
// listed, and SetCurSel(-1) then clears the selection.
int CQnVfwCaptureDeviceConfigDlg::PositionOf(int driverIdx) const
{
    for (int i = 0; i < m_driverIdx.GetSize(); ++i)
        if (m_driverIdx[i] == driverIdx)
            return i;
    return -1;
}

BOOL CQnVfwCaptureDeviceConfigDlg::OnInitDialog()
{
    CCmdUIDialog::OnInitDialog();
    m_deviceList.SubclassDlgItem(IDC_VFW_DEVICE, this);
    m_previewArea.SubclassDlgItem(IDC_VFW_PREVIEW, this);
    m_formatLine.SubclassDlgItem(IDC_VFW_FORMATLINE, this);
    // Both arrays are emptied so the combo positions and m_driverIdx stay in step.
    m_deviceNames.RemoveAll();
    m_driverIdx.RemoveAll();
    m_previewWnd.DriverQuery(m_deviceNames);
    // With no drivers, the preview window is never created, so any call made on it afterwards
    // finds no window and returns 0.
    if (m_deviceNames.GetSize() == 0) {
        AfxMessageBox("There is no VFW Device connected to this machine");
        return TRUE;
    }
    for (int i = 0; i < m_deviceNames.GetSize(); ++i) {
        m_deviceList.AddString(m_deviceNames[i]);
        // A line "X - 1.0 on channel 2" maps to driver 2, and a line without the marker maps to
        // -1. Indexes are absent from DriverQuery's list when no driver exists there: drivers at 0
        // and 3 sit at positions 0 and 1.
        const char* at = std::strstr(m_deviceNames[i], "on channel ");
        m_driverIdx.Add(at ? std::atoi(at + 11) : -1);
    }
    // The preview window is a child of the static, so ResizeImageRect fits it to the static's
    // client area.
    m_previewWnd.Create(&m_previewArea, WS_CHILD | WS_VISIBLE);
    // Each listed driver is tried in list order. If none connects, m_deviceIdx stays -1 and
    // nothing is selected.
    if (m_deviceIdx == -1) {
        for (int i = 0; i < m_driverIdx.GetSize(); ++i) {
            if (m_previewWnd.DriverConnect(m_driverIdx[i])) {
                m_deviceList.SetCurSel(i);
                // Preview every 33 ms, with scale 1 so the image is stretched to fill the preview
                // area.
                m_previewWnd.PreviewImage(33, 1);
                m_deviceIdx = m_driverIdx[i];
                ShowFormat();
                break;
            }
        }
        return TRUE;
    }
    if (m_previewWnd.DriverConnect(m_deviceIdx)) {
        m_previewWnd.PreviewImage(33, 1);
        m_deviceList.SetCurSel(PositionOf(m_deviceIdx));
        ShowFormat();
    } else {
        MessageBoxPrintf("Fail to connect to vfw device %d", m_deviceIdx);
    }
    return TRUE;
}

void CQnVfwCaptureDeviceConfigDlg::OnSelChangeDevice()
{
    // GetCurSel returns -1 (CB_ERR) when nothing is selected.
    const int sel = m_deviceList.GetCurSel();
    if (sel < 0 || sel >= m_driverIdx.GetSize())
        return;
    // If the new driver then fails to connect, the old one stays disconnected and m_deviceIdx
    // keeps its old value.
    m_previewWnd.DriverDisconnect();
    if (m_previewWnd.DriverConnect(m_driverIdx[sel])) {
        m_previewWnd.PreviewImage(33, 1);
        ShowFormat();
        m_deviceIdx = m_driverIdx[sel];
    } else {
        CString text;
        m_deviceList.GetLBText(sel, text);
        MessageBoxPrintf("Fail to connect to %s\nDevice may be busy", static_cast<const char*>(text));
    }
}

void CQnVfwCaptureDeviceConfigDlg::ShowFormat()
{
    // This is NULL while no driver is connected or when the driver reported no video format.
    const BITMAPINFO* f = m_previewWnd.GetImageFormat();
    if (f == NULL) {
        m_formatLine.SetWindowText("");
        return;
    }
    CString line;
    // biHeight is negative for a top-down DIB, so its absolute value is shown. The compression is
    // printed as a raw number, for example "640x480, 24bpp, 0".
    line.Format("%dx%d, %dbpp, %d", static_cast<int>(f->bmiHeader.biWidth), std::abs(static_cast<int>(f->bmiHeader.biHeight)),
                static_cast<int>(f->bmiHeader.biBitCount), static_cast<int>(f->bmiHeader.biCompression));
    m_formatLine.SetWindowText(line);
}

// The source, format and compression dialogs can each change the image format, so every one of
// them refreshes the format line afterwards.
void CQnVfwCaptureDeviceConfigDlg::OnSource()
{
    m_previewWnd.VdoSourceDlg();
    ShowFormat();
}

void CQnVfwCaptureDeviceConfigDlg::OnImageFormat()
{
    m_previewWnd.VdoFormatDlg();
    ShowFormat();
}

void CQnVfwCaptureDeviceConfigDlg::OnCompression()
{
    m_previewWnd.VdoCompressDlg();
    ShowFormat();
}

void CQnVfwCaptureDeviceConfigDlg::OnUpdateSource(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_previewWnd.IsDriverConnected() && m_previewWnd.HasVdoSourceDlg());
}

void CQnVfwCaptureDeviceConfigDlg::OnUpdateImageFormat(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_previewWnd.IsDriverConnected() && m_previewWnd.HasVdoFormatDlg());
}

// HasVdoCompressDlg always returns 1, so this button is enabled even without a connected driver.
void CQnVfwCaptureDeviceConfigDlg::OnUpdateCompression(CCmdUI* pCmdUI) { pCmdUI->Enable(m_previewWnd.HasVdoCompressDlg()); }

// The preview is turned off and then the driver disconnected, so the device is released when the
// dialog closes.
void CQnVfwCaptureDeviceConfigDlg::StopPreview()
{
    m_previewWnd.PreviewImage(-1, 0);
    m_previewWnd.DriverDisconnect();
}

void CQnVfwCaptureDeviceConfigDlg::OnOkButton()
{
    StopPreview();
    EndDialog(IDOK);
}

void CQnVfwCaptureDeviceConfigDlg::OnCancel()
{
    // The close box: the device is let go all the same.
    StopPreview();
    CCmdUIDialog::OnCancel();
}
