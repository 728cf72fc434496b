// CQnImageFileGraberConfigDlg: the image-file list dialog (template 5000
// "ImageFileGraber.Config"): a list of image files (Add, which picks any
// number of files at once, Delete, Clear, files dropped from the desktop;
// each kept with its full path), conversion to 24 bits, loop, resize to a
// width and height, random order and a crop rectangle.
//
// The caller fills the fields and hands over its file list with
// SetFileNameList, runs the dialog modally and reads the fields back. OK
// ("Done") and Cancel both write the list box back into that list; only OK
// pulls the option fields, which refuse a width or height outside 1..30000.
// Used by the image-file grabber and by the image-file source node.
//
// Threads: the GUI thread (DoModal from any thread, as CDialog).
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnImageFileGraberConfigDlg : public CDialog {
public:
    enum {
        IDD = 5000,
        IDC_FILE_LIST = 5000,
        IDC_ADD = 5001,
        IDC_DELETE = 5002,
        IDC_DONE = 5003,
        IDC_CLEAR = 5004,
        IDC_CROP = 5005,
        IDC_CONVERT_24 = 5036,
        IDC_LOOP = 5056,
        IDC_RESIZE = 5058,
        IDC_RESIZE_WIDTH = 5059,
        IDC_RESIZE_HEIGHT = 5060,
        IDC_RANDOM = 5067,
    };
    // The sizes a resize accepts (as the size dialog).
    enum { kMinSize = 1, kMaxSize = 30000 };

    explicit CQnImageFileGraberConfigDlg(CWnd* pParent = NULL);

    // The list the dialog shows and writes back (borrowed; may be null).
    void SetFileNameList(CStringArray* list);
    CRect& GetCropRect();

    CListBox m_ctlFileList;
    BOOL m_bConvertTo24;
    BOOL m_bLoop;
    BOOL m_bResize;
    int m_nWidth;
    int m_nHeight;
    BOOL m_bRandom;
    CStringArray* m_pFileNameList;
    CRect m_rectCrop;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnAdd();
    void OnDelete();
    void OnClear();
    void OnCrop();
    void OnDone();
    void OnDropFiles(HDROP hDropInfo);
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    // Adds `path` to the list box with its full path: a path relative to
    // the working folder named another file, or none, once the document was
    // opened from another folder.
    void AddFile(const char* path);
    void CopyListBack();
};
