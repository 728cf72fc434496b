// CCapDibDlg: a captured image shown stretched in a resizable window with
// a "Cap" button (template 5020 "CApFrame"). Record: the base rectangle
// only.
//
// Threads: the window is the GUI thread's. The owner fills m_dib and calls
// Draw() on one thread of its choice; the capture request is an atomic the
// button sets and the owner reads or clears from any thread.
#pragma once

#include "QnCommonDlg.h"
#include "qnbase/dib.h"

#include <atomic>

class AFX_EXT_CLASS CCapDibDlg : public CQnCommonDlg {
public:
    explicit CCapDibDlg(CWnd* pParent = nullptr);

    // The image, when it holds one, stretched into the frame.
    void Draw();

    CDib m_dib;
    std::atomic<int> m_nCaptureRequest{0};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCap();
    // Painting only validates: the picture is what Draw() left.
    void OnPaint();
    // The frame keeps its top-left corner and ends 7 pixels short of the
    // right and bottom edges; a size of 0 changes nothing.
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CStatic m_frame;
};
