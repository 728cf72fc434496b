// qnavicap: the capture-window interface the video-capture source drives,
// on V4L2 and libv4lconvert, plus replay devices that play a file as a
// camera (see README.md).
//
// Threads: capCreateCaptureWindow and every WM_CAP_ message are handled on
// the GUI thread (SendMessage from another thread blocks until the GUI
// thread has handled it). capGetDriverDescription and the hooks may be
// called from any thread. Callbacks run on the GUI thread.
//
// Records carry the field names of the interface they stand for. Handles
// and pointers are 64-bit here, so the sizes of records holding them differ
// from the 32-bit ones; nothing stores these records.
#pragma once

#include "qnmfcgui.h"
#include "qnwin.h"

#include <functional>
#include <string>
#include <vector>

// --- messages ---------------------------------------------------------------
#define WM_CAP_START WM_USER
#define WM_CAP_SET_CALLBACK_ERROR (WM_CAP_START + 2)
#define WM_CAP_SET_CALLBACK_STATUS (WM_CAP_START + 3)
#define WM_CAP_SET_CALLBACK_YIELD (WM_CAP_START + 4)
#define WM_CAP_SET_CALLBACK_FRAME (WM_CAP_START + 5)
#define WM_CAP_SET_CALLBACK_VIDEOSTREAM (WM_CAP_START + 6)
#define WM_CAP_SET_CALLBACK_WAVESTREAM (WM_CAP_START + 7)
#define WM_CAP_GET_USER_DATA (WM_CAP_START + 8)
#define WM_CAP_SET_USER_DATA (WM_CAP_START + 9)
#define WM_CAP_DRIVER_CONNECT (WM_CAP_START + 10)
#define WM_CAP_DRIVER_DISCONNECT (WM_CAP_START + 11)
#define WM_CAP_DRIVER_GET_NAME (WM_CAP_START + 12)
#define WM_CAP_DRIVER_GET_VERSION (WM_CAP_START + 13)
#define WM_CAP_DRIVER_GET_CAPS (WM_CAP_START + 14)
#define WM_CAP_FILE_SET_CAPTURE_FILE (WM_CAP_START + 20)
#define WM_CAP_FILE_GET_CAPTURE_FILE (WM_CAP_START + 21)
#define WM_CAP_FILE_SAVEDIB (WM_CAP_START + 25)
#define WM_CAP_EDIT_COPY (WM_CAP_START + 30)
#define WM_CAP_SET_AUDIOFORMAT (WM_CAP_START + 35)
#define WM_CAP_GET_AUDIOFORMAT (WM_CAP_START + 36)
#define WM_CAP_DLG_VIDEOFORMAT (WM_CAP_START + 41)
#define WM_CAP_DLG_VIDEOSOURCE (WM_CAP_START + 42)
#define WM_CAP_DLG_VIDEODISPLAY (WM_CAP_START + 43)
#define WM_CAP_GET_VIDEOFORMAT (WM_CAP_START + 44)
#define WM_CAP_SET_VIDEOFORMAT (WM_CAP_START + 45)
#define WM_CAP_DLG_VIDEOCOMPRESSION (WM_CAP_START + 46)
#define WM_CAP_SET_PREVIEW (WM_CAP_START + 50)
#define WM_CAP_SET_OVERLAY (WM_CAP_START + 51)
#define WM_CAP_SET_PREVIEWRATE (WM_CAP_START + 52)
#define WM_CAP_SET_SCALE (WM_CAP_START + 53)
#define WM_CAP_GET_STATUS (WM_CAP_START + 54)
#define WM_CAP_GRAB_FRAME (WM_CAP_START + 60)
#define WM_CAP_GRAB_FRAME_NOSTOP (WM_CAP_START + 61)
#define WM_CAP_SEQUENCE (WM_CAP_START + 62)
#define WM_CAP_SEQUENCE_NOFILE (WM_CAP_START + 63)
#define WM_CAP_SET_SEQUENCE_SETUP (WM_CAP_START + 64)
#define WM_CAP_GET_SEQUENCE_SETUP (WM_CAP_START + 65)
#define WM_CAP_SET_MCI_DEVICE (WM_CAP_START + 66)
#define WM_CAP_GET_MCI_DEVICE (WM_CAP_START + 67)
#define WM_CAP_STOP (WM_CAP_START + 68)
#define WM_CAP_ABORT (WM_CAP_START + 69)
#define WM_CAP_END WM_CAP_ABORT

// --- records ----------------------------------------------------------------
typedef struct tagCAPDRIVERCAPS {
    UINT wDeviceIndex;
    BOOL fHasOverlay;
    BOOL fHasDlgVideoSource;
    BOOL fHasDlgVideoFormat;
    BOOL fHasDlgVideoDisplay;
    BOOL fCaptureInitialized;
    BOOL fDriverSuppliesPalettes;
    HANDLE hVideoIn;
    HANDLE hVideoOut;
    HANDLE hVideoExtIn;
    HANDLE hVideoExtOut;
} CAPDRIVERCAPS, *LPCAPDRIVERCAPS;

typedef struct tagCAPSTATUS {
    UINT uiImageWidth;
    UINT uiImageHeight;
    BOOL fLiveWindow;
    BOOL fOverlayWindow;
    BOOL fScale;
    POINT ptScroll;
    BOOL fUsingDefaultPalette;
    BOOL fAudioHardware;
    BOOL fCapFileExists;
    DWORD dwCurrentVideoFrame;
    DWORD dwCurrentVideoFramesDropped;
    DWORD dwCurrentWaveSamples;
    DWORD dwCurrentTimeElapsedMS;
    HANDLE hPalCurrent;
    BOOL fCapturingNow;
    DWORD dwReturn;
    UINT wNumVideoAllocated;
    UINT wNumAudioAllocated;
} CAPSTATUS, *LPCAPSTATUS;

typedef struct tagCAPTUREPARMS {
    DWORD dwRequestMicroSecPerFrame;
    BOOL fMakeUserHitOKToCapture;
    UINT wPercentDropForError;
    BOOL fYield;
    DWORD dwIndexSize;
    UINT wChunkGranularity;
    BOOL fUsingDOSMemory;
    UINT wNumVideoRequested;
    BOOL fCaptureAudio;
    UINT wNumAudioRequested;
    UINT vKeyAbort;
    BOOL fAbortLeftMouse;
    BOOL fAbortRightMouse;
    BOOL fLimitEnabled;
    UINT wTimeLimit;
    BOOL fMCIControl;
    BOOL fStepMCIDevice;
    DWORD dwMCIStartTime;
    DWORD dwMCIStopTime;
    BOOL fStepCaptureAt2x;
    UINT wStepCaptureAverageFrames;
    DWORD dwAudioBufferSize;
    BOOL fDisableWriteCache;
    UINT AVStreamMaster;
} CAPTUREPARMS, *LPCAPTUREPARMS;

typedef struct videohdr_tag {
    LPBYTE lpData;
    DWORD dwBufferLength;
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD_PTR dwReserved[4];
} VIDEOHDR, *LPVIDEOHDR;

#define VHDR_DONE 0x00000001
#define VHDR_KEYFRAME 0x00000008

// Also declared by the movie layer; whichever header comes first does it.
#ifndef QN_WAVEFORMATEX_DEFINED
#define QN_WAVEFORMATEX_DEFINED
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#define WAVE_FORMAT_PCM 1
#endif
typedef WAVEFORMATEX* LPWAVEFORMATEX;

typedef struct wavehdr_tag {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    struct wavehdr_tag* lpNext;
    DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;

// --- callbacks (set through the WM_CAP_SET_CALLBACK_ messages; lParam) -----
typedef LRESULT (*CAPVIDEOCALLBACK)(HWND hWnd, LPVIDEOHDR lpVHdr);
typedef LRESULT (*CAPWAVECALLBACK)(HWND hWnd, LPWAVEHDR lpWHdr);
typedef LRESULT (*CAPERRORCALLBACK)(HWND hWnd, int nID, LPCSTR lpsz);
typedef LRESULT (*CAPSTATUSCALLBACK)(HWND hWnd, int nID, LPCSTR lpsz);
typedef LRESULT (*CAPYIELDCALLBACK)(HWND hWnd);

// --- functions ----------------------------------------------------------------
// A capture window: a child (or top-level) window of the GUI layer whose
// procedure handles the WM_CAP_ messages. Null off the GUI thread or when
// the window cannot be made. The window is destroyed like any other.
AFX_EXT_CLASS HWND capCreateCaptureWindow(LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth,
                                          int nHeight, HWND hwndParent, int nID);

// Name and version of driver wDriverIndex (0 to 9); FALSE when there is
// none at that index. Names and versions are cut to the buffers, always
// terminated.
AFX_EXT_CLASS BOOL capGetDriverDescription(UINT wDriverIndex, LPSTR lpszName, int cbName, LPSTR lpszVer, int cbVer);

// --- test and embedding hooks -----------------------------------------------
// The driver dialogs (source, format, compression) ask this hook instead of
// showing a window when one is set. kind is "source", "format" or
// "compression"; choices are the lines the dialog would show; the hook
// returns the chosen line (-1: cancel). For "source" a line is
// "<control name>=<value>" and the hook may change the value through
// *value (in/out) for the chosen line.
struct QnCapDialogRequest {
    std::string kind;
    std::vector<std::string> choices;
    int current = -1;
    int value = 0;
};
typedef std::function<int(QnCapDialogRequest& request)> QnCapDialogHook;
// Returns the previous hook. An empty hook shows the dialogs.
AFX_EXT_CLASS QnCapDialogHook QnCapSetDialogHook(QnCapDialogHook hook);

// Re-reads the device list (V4L2 nodes and QN_CAPTURE_REPLAY) now; it is
// read on first use otherwise. Tests that change the environment call it.
AFX_EXT_CLASS void QnCapRescanDevices();
