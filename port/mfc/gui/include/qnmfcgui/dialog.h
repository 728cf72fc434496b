// CDialog: dialogs built from the resource registry's templates, modal or
// modeless, with dialog data exchange (DDX) and validation (DDV).
//
// Threads: a dialog's window lives on the GUI thread. DoModal may be called
// from any thread: elsewhere it runs on the GUI thread while the caller
// waits. Everything else is GUI-thread only, except what CWnd allows
// elsewhere and the controls' shadow reads.
//
// Keys: Enter sends the default button's command (the focused push button,
// else the template's BS_DEFPUSHBUTTON, else IDOK) unless a multi-line edit
// with ES_WANTRETURN has the focus; Escape and the close box send IDCANCEL.
// Both reach OnOK/OnCancel through the message map, so each is overridable.
//
// EndDialog on a modeless dialog hides it without destroying it; a later
// ShowWindow shows the same window again.
#pragma once

#include "qnmfcgui/commctrl.h"
#include "qnmfcgui/controls.h"
#include "qnmfcgui/resource.h"

#include <memory>
#include <vector>

// What DDV's Fail throws; UpdateData catches it.
class AFX_EXT_CLASS CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    using CException::CException;
};
[[noreturn]] AFX_EXT_CLASS void AfxThrowUserException();

class AFX_EXT_CLASS CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control being exchanged, for DDV's prompt and focus on failure.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Gives the focus back to the last control (its text selected) and
    // throws CUserException.
    [[noreturn]] void Fail();
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

class AFX_EXT_CLASS CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless creation from a template of the registry (the resource
    // module's first, see resource.h). A numeric template name "#n" or a
    // decimal string names id n.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const QN_DLGTEMPLATE* pTemplate, CWnd* pParentWnd = nullptr);

    // Runs the dialog modally: IDOK / IDCANCEL / EndDialog's value, -1 when
    // the template is missing or creation failed.
    virtual INT_PTR DoModal();
    // Ends a modal dialog's loop with nResult, or hides a modeless one.
    void EndDialog(int nResult);
    // Asked once per pass of the modal loop; FALSE ends it.
    virtual BOOL ContinueModal();
    BOOL IsModal() const { return m_bModal; }
    int GetModalResult() const { return m_nModalResult; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT lpRect) const;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDHelp = 0;
    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(const QN_DLGTEMPLATE* t, CWnd* parent);
    // WM_INITMENUPOPUP's default: the dialog's ON_UPDATE_COMMAND_UI
    // handlers set the popup's items.
    void UpdateMenuPopup(CMenu* pPopup, bool bSysMenu);
    // Answers a key of a dialog: TRUE when it was Enter or Escape.
    BOOL HandleDialogKey(HWND target, UINT vk);
    void ShowForModal();

    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nModalResult = -1;
    UINT m_nDefID = IDOK;
    void* m_modalLoop = nullptr;
    // The controls the template made (a window's own CWnd until a member
    // subclasses it).
    std::vector<std::unique_ptr<CWnd>> m_autoControls;
};

// DDX: exchange between a control and a field; on saving, a text that is
// not a number shows the standard prompt and fails.
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, unsigned long& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
AFX_EXT_CLASS void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
AFX_EXT_CLASS void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
AFX_EXT_CLASS void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
AFX_EXT_CLASS void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
AFX_EXT_CLASS void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
AFX_EXT_CLASS void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
AFX_EXT_CLASS void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
AFX_EXT_CLASS void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
AFX_EXT_CLASS void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value);
// Attaches rControl to the dialog's control nIDC the first time.
AFX_EXT_CLASS void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// DDV: on saving, a value outside [min, max] shows the standard prompt
// and fails, so the dialog stays open.
AFX_EXT_CLASS void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
AFX_EXT_CLASS void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
AFX_EXT_CLASS void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
AFX_EXT_CLASS void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal);
AFX_EXT_CLASS void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
AFX_EXT_CLASS void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
AFX_EXT_CLASS void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal);
AFX_EXT_CLASS void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);
AFX_EXT_CLASS void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
