// CParameterDlg: a free parameter text with an expected number of
// space-separated tokens (template 1290). Record after the base: the
// accepted text as a CString.
//
// Threads: the window and BufferValue() are the GUI thread's. Another
// thread reads the accepted text with GetBufferValue(), a copy taken under
// the lock that Apply replaces it under.
#pragma once

#include "QnCommonDlg.h"

#include <mutex>

class AFX_EXT_CLASS CParameterDlg : public CQnCommonDlg {
public:
    explicit CParameterDlg(CWnd* pParent = nullptr);

    void SetTitle(const char* title);
    // Stored; also shown when the window exists.
    void SetInfoText(const char* text);
    // -1 accepts any text.
    void SetNumberOfParameter(int n);
    CString& BufferValue() { return m_strBuffer; }
    CString GetBufferValue() const;
    // Reads nothing; kept for the callers that still call it.
    int ScanfParm(const char* format, ...);
    bool IsValid() const { return m_bValid; }

    // Number of tokens in text split at spaces (runs count as one, leading
    // and trailing spaces make none).
    static int CountTokens(const char* text);

    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnApply();
    DECLARE_MESSAGE_MAP()

private:
    void SetBuffer(const CString& text);
    // Makes the information text's field as tall as its lines (one at
    // least) and moves the buttons and the dialog's bottom with it.
    void FitInfoText();

    CString m_strTitle;
    CString m_strInfo;
    CString m_strBuffer;
    int m_nExpected = -1;
    bool m_bValid = false;
    mutable std::mutex m_bufferLock;
};
