// CConvolutionKernelDlg: a convolution kernel for the image library typed
// as width, height, shift and a comma-separated list of values (template
// 5900 "IPL Convolution"). Record after the base rectangle: int32 width,
// height, shift, then the values text as a CString.
//
// Threads: the window and the fields are the GUI thread's. GetKernel may be
// called from any thread: Apply builds a whole new kernel and swaps it in
// under a lock, and a caller's snapshot keeps its kernel (values included)
// alive for as long as the caller holds it, so a frame never reads a
// kernel that Apply has replaced and freed.
#pragma once

#include "QnCommonDlg.h"
#include "qnipl.h"

#include <memory>
#include <mutex>

class AFX_EXT_CLASS CConvolutionKernelDlg : public CQnCommonDlg {
public:
    explicit CConvolutionKernelDlg(CWnd* pParent = nullptr);

    // The kernel of the last successful Apply, null before the first one.
    // The anchor is the centre (width / 2, height / 2).
    std::shared_ptr<IplConvKernel> GetKernel() const;

    // SaveConfig takes the controls first when the window exists.
    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

    static constexpr UINT kMaxSide = 500;
    static constexpr UINT kMaxShift = 200;
    static constexpr int kMaxText = 255;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override; // Enter applies, the dialog stays
    void OnApply();
    DECLARE_MESSAGE_MAP()

private:
    // Each field on its own: a refused one shows the standard prompt and
    // keeps its value, the others are still taken.
    void PullFields();
    bool PullUInt(int nID, UINT& field, UINT lo, UINT hi);
    bool PullText();

    UINT m_nKernelHeight = 3;
    CString m_strKernel{"1,1,1,1,1,1,1,1,1"};
    UINT m_nKernelWidth = 3;
    UINT m_nShift = 1;
    CStringArray m_tokens;

    mutable std::mutex m_kernelLock;
    std::shared_ptr<IplConvKernel> m_pKernel; // under m_kernelLock
};
