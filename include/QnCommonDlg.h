// CQnCommonDlg: the base of the shared modeless dialogs. A dialog is created
// once (DoModeless) and shown again on later requests; it writes and reads
// its settings through an archive, starting with the 16-byte rectangle
// record (int32 left, top, width, height, little-endian).
//
// Threads: the GUI thread only (the thread that owns the window), as for
// CDialog. Subclasses say which of their values other threads may read.
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnCommonDlg : public CDialog {
public:
    CQnCommonDlg(UINT nIDTemplate, CWnd* pParent = nullptr);
    CQnCommonDlg(const char* lpszTemplateName, CWnd* pParent = nullptr);
    CQnCommonDlg();

    // Creates the window from the dialog's own template when it does not
    // exist (0 for a dialog without one, the creation result when creation
    // fails), then shows it; 1 when shown.
    virtual int DoModeless(CWnd* pParent = nullptr);
    // Shows an existing window (1), else creates it from nIDTemplate; the
    // templates carry the visible style.
    virtual int DoModeless(UINT nIDTemplate, CWnd* pParent);
    // The rectangle record. With a window, SaveConfig shows it in its normal
    // state first (a hidden or minimised dialog becomes visible); without
    // one it writes 16 zero bytes. LoadConfig moves an existing window.
    virtual void SaveConfig(CArchive& ar);
    virtual void LoadConfig(CArchive& ar);

    // Moves an existing window to the rectangle LoadConfig read, when that
    // is a size a window can have (IsStoredSizeUsable).
    void Reposition();

    // A stored window size worth restoring: both sides above zero (a record
    // written before the window existed holds zeros) and none beyond the
    // largest screen (only a damaged record holds one; a window that large
    // needs a drawing surface nobody can allocate).
    static bool IsStoredSizeUsable(int width, int height);

    // Templates are looked up in the named resource module only (its
    // registered table, e.g. "qncore"), so two libraries may use the same
    // template id for different dialogs. Without one (the default) the
    // lookup is the layer's: the resource module first, then every table.
    void SetTemplateModule(const char* module) { m_pszTemplateModule = module; }

    // Shown other than by DoModeless (run modally by a node's
    // configuration), the dialog opens centred on the window it belongs to,
    // not at that window's client top-left: the screen's corner when the
    // main window is maximised. DoModeless places its windows itself.
    BOOL OnInitDialog() override;

protected:
    bool HasWindow() const;
    // Creates the window from template nIDTemplate (of the template module
    // when one is set).
    BOOL CreateFromTemplateId(UINT nIDTemplate, CWnd* pParent);

    int m_nSavedLeft = 0;
    int m_nSavedTop = 0;
    int m_nSavedWidth = 0;
    int m_nSavedHeight = 0;
    UINT m_nTemplateId = 0;
    int m_bById = 0;
    CString m_strTemplateName;
    const char* m_pszTemplateModule = nullptr;

private:
    bool m_bCreatingModeless = false;
};
