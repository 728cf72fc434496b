// CVfwFrameCaptureWnd and CVfwPreviewWnd: MFC-style wrappers of one capture
// window of the qnavicap layer. Every operation sends one or a few WM_CAP_
// messages and returns 0 when the window does not exist.
//
// The capture class delivers the layer's callbacks to the object whose
// window raised them (the window's user data names the object), so any
// number of capture windows deliver at once. The preview class installs no
// callbacks.
//
// Threads: GUI thread, except the accessors of the stored records and the
// message-sending operations, which may be called from any thread (a send
// blocks until the GUI thread has handled it).
#pragma once

#include "qnavicap.h"
#include "qnmfcgui.h"

// The fields and wrappers both window classes share.
class CVfwCaptureWndBase : public CWnd {
public:
    CVfwCaptureWndBase();
    ~CVfwCaptureWndBase() override;

    // Makes the capture window (named name) as a child of parent and takes
    // its handle; 1 on success.
    int CreateCapture(const char* name, CWnd* parent, DWORD style);
    // Destroys the capture window (disconnecting first).
    void DestroyCapture();

    int DriverConnect(int i);
    // The driver index after "on channel " in a DriverQuery line; 0 when
    // there is none.
    int DriverConnect(CString& name);
    void DriverDisconnect();
    // "%s - %s on channel %d" per driver found at indexes 0 to 9.
    void DriverQuery(CStringArray& list);
    void PreviewImage(int rate, int scale);
    void ResizeImageRect(int fit);
    int StartCapture(char* file = NULL);
    int StopCapture();
    int AbortCapture();
    int CaptureDIB(char* file);
    int GrabFrame();
    int GrabFrameNoStop();
    int CopyFrameToClipboard();
    int SetImageFormat(BITMAPINFO* format, int size);
    int SetBitmapInfoStruct(BITMAPINFO* format, int size) { return SetImageFormat(format, size); }
    int SetAudioFormat(WAVEFORMATEX* format, int size);
    int SetCaptureParameter(CAPTUREPARMS* parms);
    int EnableOverlay(int on);
    int GetMciDeviceName(CString& name);
    int SetMciDeviceName(const char* name);
    const char* GetSourceName();
    int GetDriverVersion(CString& version);
    int ImageFormatSize();

    BOOL IsDriverConnected() const { return m_driverConnected; }
    int DriverCurrentChannel() const { return m_driverIndex; }
    BOOL HasVdoSourceDlg() const { return m_driverCaps.fHasDlgVideoSource; }
    BOOL HasVdoFormatDlg() const { return m_driverCaps.fHasDlgVideoFormat; }
    BOOL HasVdoDisplayDlg() const { return m_driverCaps.fHasDlgVideoDisplay; }
    BOOL HasVdoCompressDlg() const { return 1; }
    BOOL HasOverlay() const { return m_driverCaps.fHasOverlay; }
    BOOL HasPalettes() const { return m_driverCaps.fDriverSuppliesPalettes; }
    int ImageWidth() const { return static_cast<int>(m_status.uiImageWidth); }
    int ImageHeight() const { return static_cast<int>(m_status.uiImageHeight); }
    BITMAPINFO* GetImageFormat() { return m_pVideoFormat; }
    BITMAPINFO* GetBitmapInfoStruct() { return m_pVideoFormat; }
    CAPSTATUS* GetStatus() { return &m_status; }
    CAPDRIVERCAPS* GetDriverInfo() { return &m_driverCaps; }
    CAPTUREPARMS* GetCaptureParameter() { return &m_captureParms; }
    WAVEFORMATEX* GetAudioFormat() { return m_pAudioFormat; }

protected:
    LRESULT Cap(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool Exists() const;
    void ReadStatus();
    void ReadFormats();
    // The capture class installs and removes its callbacks here.
    virtual void InstallCallbacks() {}
    virtual void RemoveCallbacks() {}
    int SourceDlg();
    int FormatDlg();
    int DisplayDlg();
    int CompressDlg();

    int m_driverIndex;
    CAPTUREPARMS m_captureParms;
    CAPDRIVERCAPS m_driverCaps;
    CAPSTATUS m_status;
    BITMAPINFO* m_pVideoFormat;
    WAVEFORMATEX* m_pAudioFormat;
    BOOL m_driverConnected;
    char m_sourceName[256];
};

class CVfwFrameCaptureWnd : public CVfwCaptureWndBase {
public:
    CVfwFrameCaptureWnd();
    ~CVfwFrameCaptureWnd() override;

    int Create(CWnd* parent, DWORD style);

    virtual int VdoSourceDlg();
    virtual int VdoFormatDlg();
    virtual int VdoDisplayDlg();
    virtual int VdoCompressDlg();
    // Callbacks, on the GUI thread; this class does nothing with them.
    virtual LRESULT OnStream(VIDEOHDR* header);
    virtual LRESULT OnFrame(VIDEOHDR* header);
    virtual LRESULT OnError(int id, char* text);
    virtual LRESULT OnYield();
    virtual LRESULT OnStatus(int id, char* text);
    virtual LRESULT OnWaveStream(WAVEHDR* header);

    void InstallStatusCallBack();
    void InstallYieldCallBack();
    void UninstallStatusCallBack();
    void UninstallYieldCallBack();

    BOOL IsFormatChange() const { return m_formatChanged; }
    void SetFormatChange(BOOL changed) { m_formatChanged = changed != FALSE; }

    static LRESULT StreamCallback(HWND hWnd, LPVIDEOHDR header);
    static LRESULT FrameCallback(HWND hWnd, LPVIDEOHDR header);
    static LRESULT ErrorCallback(HWND hWnd, int id, LPCSTR text);
    static LRESULT YieldCallback(HWND hWnd);
    static LRESULT StatusCallback(HWND hWnd, int id, LPCSTR text);
    static LRESULT WaveStreamCallBack(HWND hWnd, LPWAVEHDR header);

protected:
    void InstallCallbacks() override;
    void RemoveCallbacks() override;

private:
    static CVfwFrameCaptureWnd* Owner(HWND hWnd);
    bool m_formatChanged;
};

class CVfwPreviewWnd : public CVfwCaptureWndBase {
public:
    int Create(CWnd* parent, DWORD style);
    int VdoSourceDlg() { return SourceDlg(); }
    int VdoFormatDlg() { return FormatDlg(); }
    int VdoDisplayDlg() { return DisplayDlg(); }
    int VdoCompressDlg() { return CompressDlg(); }
};
