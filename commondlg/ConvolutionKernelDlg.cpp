/*
 * Dialog that edits a convolution kernel as width, height, shift and comma-separated values.
 * OnApply builds an IplConvKernel from them and swaps it in under m_kernelLock. GetKernel hands
 * out shared snapshots that stay valid after a later apply replaces the kernel. Save and load
 * write the base config, then width, height, shift and the text.
 */
#include "ConvolutionKernelDlg.h"
#include "QnCommonDlgIds.h"
#include "Token.h"

#include <cstdlib>
#include <vector>

namespace {

// A kernel and the values it points at, freed together when the last
// snapshot of it goes.
struct OwnedKernel {
    // kernel.values points into values, so values must not be resized once that pointer is set.
    IplConvKernel kernel{};
    std::vector<int> values;
};

bool InRange(UINT v, UINT lo, UINT hi) { return lo <= v && v <= hi; }

} // namespace

BEGIN_MESSAGE_MAP(CConvolutionKernelDlg, CQnCommonDlg)
ON_COMMAND(IDC_CK_APPLY, OnApply)
END_MESSAGE_MAP()

CConvolutionKernelDlg::CConvolutionKernelDlg(CWnd* pParent) : CQnCommonDlg(IDD_CONVOLUTION_KERNEL, pParent) {}

std::shared_ptr<IplConvKernel> CConvolutionKernelDlg::GetKernel() const
{
    std::lock_guard<std::mutex> lock(m_kernelLock);
    return m_pKernel;
}

void CConvolutionKernelDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CK_HEIGHT, m_nKernelHeight);
    DDV_MinMaxUInt(pDX, m_nKernelHeight, 1, kMaxSide);
    DDX_Text(pDX, IDC_CK_KERNEL, m_strKernel);
    DDV_MaxChars(pDX, m_strKernel, kMaxText);
    DDX_Text(pDX, IDC_CK_WIDTH, m_nKernelWidth);
    DDV_MinMaxUInt(pDX, m_nKernelWidth, 1, kMaxSide);
    DDX_Text(pDX, IDC_CK_SHIFT, m_nShift);
    DDV_MinMaxUInt(pDX, m_nShift, 1, kMaxShift);
}

// A refused entry leaves field unchanged and returns false.
bool CConvolutionKernelDlg::PullUInt(int nID, UINT& field, UINT lo, UINT hi)
{
    CDataExchange dx(this, TRUE);
    UINT v = field;
    try {
        DDX_Text(&dx, nID, v);
        DDV_MinMaxUInt(&dx, v, lo, hi);
    } catch (CUserException* e) {
        e->Delete();
        return false;
    }
    field = v;
    return true;
}

bool CConvolutionKernelDlg::PullText()
{
    CDataExchange dx(this, TRUE);
    CString text = m_strKernel;
    try {
        DDX_Text(&dx, IDC_CK_KERNEL, text);
        DDV_MaxChars(&dx, text, kMaxText);
    } catch (CUserException* e) {
        e->Delete();
        return false;
    }
    m_strKernel = text;
    return true;
}

void CConvolutionKernelDlg::PullFields()
{
    // Each pull stands alone, so one refused field does not stop the others being read.
    PullUInt(IDC_CK_HEIGHT, m_nKernelHeight, 1, kMaxSide);
    PullText();
    PullUInt(IDC_CK_WIDTH, m_nKernelWidth, 1, kMaxSide);
    PullUInt(IDC_CK_SHIFT, m_nShift, 1, kMaxShift);
}

BOOL CConvolutionKernelDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    static_cast<CEdit*>(GetDlgItem(IDC_CK_KERNEL))->LimitText(kMaxText);
    // Builds a first kernel so GetKernel has one once the dialog is up, provided the default
    // fields agree.
    OnApply();
    return TRUE;
}

void CConvolutionKernelDlg::OnOK() { OnApply(); }

void CConvolutionKernelDlg::OnApply()
{
    PullFields();
    m_tokens.RemoveAll();
    CToken token(m_strKernel);
    token.SetToken(",");
    while (token.MoreTokens())
        m_tokens.Add(token.GetNextToken());

    // Widened before multiplying. For example, 3 x 3 needs exactly 9 tokens, and any other count
    // keeps the previous kernel.
    const INT_PTR count = static_cast<INT_PTR>(m_nKernelWidth) * static_cast<INT_PTR>(m_nKernelHeight);
    if (count != m_tokens.GetSize()) {
        AfxMessageBox("Kernel size and kernel value\ndo not match");
        return;
    }
    auto owned = std::make_shared<OwnedKernel>();
    owned->values.resize(static_cast<size_t>(count));
    for (INT_PTR i = 0; i < count; ++i)
        owned->values[static_cast<size_t>(i)] = std::atoi(m_tokens[i]);
    IplConvKernel& k = owned->kernel;
    k.nCols = static_cast<int>(m_nKernelWidth);
    k.nRows = static_cast<int>(m_nKernelHeight);
    // The centre: (1, 1) for the default 3 x 3, and inside every kernel.
    k.anchorX = k.nCols / 2;
    k.anchorY = k.nRows / 2;
    k.values = owned->values.data();
    k.nShiftR = static_cast<int>(m_nShift);
    // Aliasing constructor: it points at the kernel inside owned but keeps all of owned alive,
    // values included, for as long as any snapshot lives.
    std::shared_ptr<IplConvKernel> kernel(owned, &owned->kernel);
    // The lock is released before kernel, which now holds the old one, is destroyed, so an old
    // kernel is freed outside the lock.
    std::lock_guard<std::mutex> lock(m_kernelLock);
    m_pKernel.swap(kernel);
}

void CConvolutionKernelDlg::SaveConfig(CArchive& ar)
{
    if (HasWindow())
        PullFields();
    CQnCommonDlg::SaveConfig(ar);
    ar << static_cast<int>(m_nKernelWidth) << static_cast<int>(m_nKernelHeight) << static_cast<int>(m_nShift)
       << m_strKernel;
}

void CConvolutionKernelDlg::LoadConfig(CArchive& ar)
{
    CQnCommonDlg::LoadConfig(ar);
    int width = 0, height = 0, shift = 0;
    CString text;
    // Read in the order SaveConfig writes them.
    ar >> width >> height >> shift >> text;
    // Only a file can hold values outside the ranges; each keeps the field
    // as a refused edit does.
    if (InRange(static_cast<UINT>(width), 1, kMaxSide))
        m_nKernelWidth = static_cast<UINT>(width);
    if (InRange(static_cast<UINT>(height), 1, kMaxSide))
        m_nKernelHeight = static_cast<UINT>(height);
    if (InRange(static_cast<UINT>(shift), 1, kMaxShift))
        m_nShift = static_cast<UINT>(shift);
    m_strKernel = text;
    if (HasWindow()) {
        // The loaded values go into the controls first, since OnApply reads its fields back from
        // them.
        UpdateData(FALSE);
        OnApply();
    }
}
