// CTwainDevice: one scan through the scanner source manager, run on the
// calling thread with its own back-drop window and message loop.
//
// Threads: ScanImage runs entirely on the calling thread (the producer's),
// which owns the back-drop window and dispatches its messages. SelectSource
// runs on the thread that asks (the GUI thread from Config). One device
// talks to the manager at a time in a process: the window procedure reaches
// the most recently constructed device.
#pragma once

#include "TwainContainer.h"
#include "qnbase.h"
#include "qnmfcgui.h"
#include "twain.h"

#include <cstdint>

// The result record of a scan. The image bits are rows bottom-up, each
// padded to 4 bytes; the descriptor owns them after a scan.
struct IMAGEDESCRIPTOR {
    WORD wWidth;
    WORD wHeight;
    DWORD dwImageSize;
    WORD wBitsPerPixel;
    WORD wNumColors; // 0 for 24 bits, 2 below 2 bits, else 2^bits
    HGLOBAL hImage;
    BYTE palette[256][3]; // red, green, blue
};

// The private message the transfer sends its window: wParam 1 when an
// image came in.
#define WM_TWAIN_TRANSFERRED (WM_USER + 100)

class CTwainDevice {
public:
    CTwainDevice();
    ~CTwainDevice();

    int Init(HINSTANCE hInstance);
    // The manager's chooser; the choice names the source of later scans.
    int SelectSource(HWND hWnd);
    // One whole scan: 1 with the descriptor filled, 0 otherwise.
    int ScanImage(IMAGEDESCRIPTOR& descriptor);
    // One whole scan as an 8- or 24-bit image (the caller owns it), or NULL.
    CDib* ScanImage();

    // The source the next scan opens (empty product name: the default).
    const TW_IDENTITY& SourceIdentity() const { return m_dsID; }

private:
    int OpenDSM(HWND hWnd);
    int CloseDSM();
    int OpenDS();
    int CloseDS();
    int SelectDS();
    int EnableDS();
    int DisableDS();
    int SetImageXferCount(int count);
    int SetPixelTypes();
    int SetXferMechanism(WORD mechanism);
    int SetupFileTransfer(char* fileName);
    int TransferImage(HWND hWnd);
    int GetCompleteImage(HWND hWnd);
    int ProcessDCMessage(MSG* pMsg, HWND hWnd);
    int ProcessImageData(char* unused);
    int PaintMemoryMessage(HWND hWnd);
    void ExplainError(HWND hWnd, const char* prefix, int textNumber);
    static LRESULT BackDropWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    TW_UINT16 Call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    void CloseConnection(HWND hWnd);
    void FreeImage();

    CTwainContainer m_Container;
    int m_nCompletionCode;
    IMAGEDESCRIPTOR* m_pDescriptor;
    TW_IDENTITY m_appID;
    TW_IDENTITY m_dsID;
    TW_IMAGEINFO m_ImageInfo;
    TW_PALETTE8 m_Palette;
    TW_USERINTERFACE m_UI;
    BOOL m_bDSMOpen;
    BOOL m_bDSOpen;
    BOOL m_bDSEnabled;
    HMODULE m_hDSMDLL;
    HINSTANCE m_hInstance;
    HWND m_hBackDropWnd;
    BOOL m_bImageTransferred;
    HWND m_hParentWnd;
    HGLOBAL m_hImage;
    std::uint64_t m_nRowBytes;
    std::uint64_t m_nImageSize;
    std::int64_t m_nRowsReceived;
    DSMENTRYPROC m_pDSM_Entry;

    // Window procedure state of the scan in progress.
    HWND m_hFocusTarget;
    BOOL m_bEnablePending;
};
