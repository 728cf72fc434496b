// CMyAboutDlg: the shared about box of the system's tools: the product
// picked by an index, the version numbers, two links and a turning globe.
//
// Callers build it on the stack on the GUI thread, call SetApp and run it
// with DoModal. The globe is looked for in the install directory that the
// marker file "QnIsHere.ini" in the Windows directory records; opening the
// box creates the marker (holding the current directory) when it is missing.
// The globe's worker ends when the window is destroyed, before the controls
// it draws into go.
#pragma once

#include "AnimatedGifPlayer.h"
#include "HyperLink.h"
#include "QnCommonDlg.h"

class AFX_EXT_CLASS CMyAboutDlg : public CQnCommonDlg {
public:
    enum { IDD = 100 };

    CMyAboutDlg();

    // The product shown (0..6, any other index is "NoApp"): the caption
    // and, once the window exists, the product picture.
    void SetApp(int index);

    // The product table: the name shown after "About " and its bitmap.
    static const char* AppName(int index);
    static UINT AppBitmap(int index);

    // The marker file's path: the Windows directory with a separator added.
    static CString MarkerPath();
    // The install directory the marker names, creating the marker with the
    // current directory when it cannot be read.
    static CString InstallDirectory();

protected:
    BOOL OnInitDialog() override;
    void OnPaint();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

protected:
    CStatic m_product;
    CStatic m_animation;
    CHyperLink m_webLink;
    CHyperLink m_mailLink;
    int m_nApp = 0;
    CBitmap m_bitmap;
    CAnimatedGifPlayer m_gifPlayer;

private:
    CStatic m_emblem;
    CBitmap m_emblemBitmap;
};
