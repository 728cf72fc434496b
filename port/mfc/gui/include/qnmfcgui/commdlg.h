// The common dialogs: CFileDialog, CColorDialog, CFontDialog, a folder
// chooser and CPrintDialog (print and print setup).
//
// DoModal may be called from any thread; it runs on the GUI thread while
// the caller waits. Tests install a CQnCommonDialogScript: no dialog is
// shown; each is recorded and answered by the next scripted answer (a path,
// colour, font, folder or cancel), or cancelled once the script is spent.
// Without a GUI application (and no script) every dialog is cancelled.
#pragma once

#include "qnmfcgui/dialog.h"
#include "qnmfcgui/gditypes.h"

#include <string>
#include <vector>

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_EXPLORER 0x00080000

typedef struct tagOFN {
    DWORD lStructSize;
    HWND hwndOwner;
    LPCSTR lpstrFilter;     // "desc\0pattern\0...\0\0", from the MFC filter
    DWORD nFilterIndex;     // 1-based
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
} OPENFILENAME, *LPOPENFILENAME;

#define CC_RGBINIT 0x1
#define CC_FULLOPEN 0x2
typedef struct tagCHOOSECOLOR {
    DWORD lStructSize;
    HWND hwndOwner;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
} CHOOSECOLOR;

#define CF_SCREENFONTS 0x1
#define CF_EFFECTS 0x100
#define CF_INITTOLOGFONTSTRUCT 0x40
typedef struct tagCHOOSEFONT {
    DWORD lStructSize;
    HWND hwndOwner;
    LPLOGFONT lpLogFont;
    int iPointSize;  // tenths of a point
    DWORD Flags;
    COLORREF rgbColors;
} CHOOSEFONT;

#define PD_ALLPAGES 0x0
#define PD_SELECTION 0x1
#define PD_PAGENUMS 0x2
#define PD_NOSELECTION 0x4
#define PD_NOPAGENUMS 0x8
#define PD_PRINTSETUP 0x40
#define PD_RETURNDC 0x100
#define PD_USEDEVMODECOPIES 0x40000
typedef struct tagPD {
    DWORD lStructSize;
    HWND hwndOwner;
    DWORD Flags;
    WORD nFromPage, nToPage, nMinPage, nMaxPage, nCopies;
} PRINTDLG;

enum class QnCommonDialogKind { Open, Save, Color, Font, Folder, Print, PrintSetup };

struct QnCommonDialogRecord {
    QnCommonDialogKind kind;
    std::string title;
    std::string filter;  // the MFC filter string as given
    std::string initial; // file name, folder, or colour / font as text
    DWORD flags = 0;
    DWORD threadId = 0;
    bool ok = false;     // the answer
};

struct QnCommonDialogAnswer {
    bool ok = false;
    std::string path;       // file or folder
    // More files picked at once (an Open with OFN_ALLOWMULTISELECT), after
    // `path`; a dialog without that flag takes `path` alone.
    std::vector<std::string> more;
    COLORREF color = 0;
    LOGFONT font{};
    int pointSize = 0;      // tenths of a point, fonts only
    int filterIndex = 0;    // 1-based; 0 keeps the dialog's
    static QnCommonDialogAnswer Cancel() { return {}; }
    static QnCommonDialogAnswer Path(std::string p)
    {
        QnCommonDialogAnswer a;
        a.ok = true;
        a.path = std::move(p);
        return a;
    }
    static QnCommonDialogAnswer Paths(std::vector<std::string> paths)
    {
        QnCommonDialogAnswer a;
        a.ok = !paths.empty();
        if (a.ok) {
            a.path = paths.front();
            a.more.assign(paths.begin() + 1, paths.end());
        }
        return a;
    }
    static QnCommonDialogAnswer Color(COLORREF c)
    {
        QnCommonDialogAnswer a;
        a.ok = true;
        a.color = c;
        return a;
    }
    static QnCommonDialogAnswer Font(const LOGFONT& lf, int pointSize, COLORREF c = 0)
    {
        QnCommonDialogAnswer a;
        a.ok = true;
        a.font = lf;
        a.pointSize = pointSize;
        a.color = c;
        return a;
    }
    static QnCommonDialogAnswer Ok()
    {
        QnCommonDialogAnswer a;
        a.ok = true;
        return a;
    }
};

class AFX_EXT_CLASS CQnCommonDialogScript {
public:
    explicit CQnCommonDialogScript(std::vector<QnCommonDialogAnswer> answers = {});
    ~CQnCommonDialogScript();
    CQnCommonDialogScript(const CQnCommonDialogScript&) = delete;
    CQnCommonDialogScript& operator=(const CQnCommonDialogScript&) = delete;
    void Push(const QnCommonDialogAnswer& answer);
    std::vector<QnCommonDialogRecord> Records() const;
};

class AFX_EXT_CLASS CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) {}
};

class AFX_EXT_CLASS CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter: MFC form "desc|pattern[;pattern]|...||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    // IDOK with a path, IDCANCEL. A save with OFN_OVERWRITEPROMPT onto an
    // existing file asks "... already exists. Do you want to replace it?"
    // and, on No, asks for another file; an open with OFN_FILEMUSTEXIST of a
    // missing file says so and asks again. An open with OFN_ALLOWMULTISELECT
    // lets several files be picked at once.
    INT_PTR DoModal() override;
    // The first file picked (the only one without OFN_ALLOWMULTISELECT).
    CString GetPathName() const { return m_strPath; }
    // Every file picked, in order, each with its full path:
    //   for (POSITION pos = dlg.GetStartPosition(); pos;)
    //       use(dlg.GetNextPathName(pos));
    // Null after a cancel.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    OPENFILENAME m_ofn{};

private:
    BOOL m_bOpen;
    CString m_strDefExt, m_strFilter, m_strFilterZ, m_strPath, m_strTitle;
    std::vector<CString> m_paths;
    char m_szFile[4096] = {};
};

class AFX_EXT_CLASS CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }
    CHOOSECOLOR m_cc{};
};

class AFX_EXT_CLASS CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    void GetCurrentFont(LPLOGFONT lplf) const { *lplf = m_lf; }
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    int GetSize() const { return m_cf.iPointSize; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_BOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }
    CHOOSEFONT m_cf{};
    LOGFONT m_lf{};
};

// Chooses a folder; the path has no trailing separator.
class AFX_EXT_CLASS CQnFolderDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CQnFolderDialog)
public:
    explicit CQnFolderDialog(LPCTSTR lpszTitle = nullptr, LPCTSTR lpszInitial = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    CString GetFolderPath() const { return m_strPath; }

private:
    CString m_strTitle, m_strPath;
};

// Print and print setup. There is no printer here: OK means "print to the
// default device", which the printing layer turns into a file.
class AFX_EXT_CLASS CPrintDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    CString GetDeviceName() const { return "PDF"; }
    CString GetDriverName() const { return "qnprint"; }
    CString GetPortName() const { return "FILE:"; }
    int GetCopies() const { return m_pd.nCopies; }
    BOOL PrintAll() const { return (m_pd.Flags & (PD_SELECTION | PD_PAGENUMS)) == 0; }
    PRINTDLG m_pd{};

private:
    BOOL m_bSetup;
};
