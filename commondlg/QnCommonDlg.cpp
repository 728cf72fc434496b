#include "QnCommonDlg.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

CQnCommonDlg::CQnCommonDlg(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_nTemplateId(nIDTemplate), m_bById(1)
{
}

CQnCommonDlg::CQnCommonDlg(const char* lpszTemplateName, CWnd* pParent)
    : CDialog(), m_strTemplateName(lpszTemplateName ? lpszTemplateName : "")
{
    m_pParentWnd = pParent;
}

CQnCommonDlg::CQnCommonDlg() = default;

bool CQnCommonDlg::HasWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }

BOOL CQnCommonDlg::CreateFromTemplateId(UINT nIDTemplate, CWnd* pParent)
{
    if (!m_pszTemplateModule)
        return Create(nIDTemplate, pParent);
    const HINSTANCE module = QnResourceModule(m_pszTemplateModule);
    if (!module)
        return FALSE;
    m_nIDTemplate = nIDTemplate;
    if (pParent)
        m_pParentWnd = pParent;
    return CreateIndirect(QnFindDialog(module, nIDTemplate), m_pParentWnd);
}

namespace {

// The modeless dialogs placed over an owner so far (GUI thread only), so a
// new one does not land exactly on an earlier one.
std::vector<HWND>& Placed()
{
    static std::vector<HWND>* placed = new std::vector<HWND>;
    return *placed;
}

// A dialog without a parent of its own is owned by the main window, so it
// stays above the workbench instead of vanishing behind it when the main
// window is clicked.
CWnd* OwnerFor(CWnd* pParent)
{
    if (pParent != nullptr)
        return pParent;
    CWnd* main = AfxGetMainWnd();
    return main != nullptr && ::IsWindow(main->GetSafeHwnd()) ? main : nullptr;
}

// Centred on the owner, moved down and right past any dialog placed there
// before that is still open.
void PlaceOverOwner(CWnd& dlg, CWnd* owner)
{
    std::vector<HWND>& placed = Placed();
    placed.erase(std::remove_if(placed.begin(), placed.end(), [](HWND h) { return !::IsWindow(h); }), placed.end());
    dlg.CenterWindow(owner);
    CRect r;
    dlg.GetWindowRect(&r);
    const int step = 24;
    for (int tries = 0; tries < 12; ++tries) {
        const bool taken = std::any_of(placed.begin(), placed.end(), [&](HWND h) {
            CWnd* other = CWnd::FromHandle(h);
            if (other == nullptr || h == dlg.GetSafeHwnd() || !other->IsWindowVisible())
                return false;
            CRect o;
            other->GetWindowRect(&o);
            return std::abs(o.left - r.left) < step / 2 && std::abs(o.top - r.top) < step / 2;
        });
        if (!taken)
            break;
        r.OffsetRect(step, step);
    }
    dlg.MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
    placed.push_back(dlg.GetSafeHwnd());
}

} // namespace

BOOL CQnCommonDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (!m_bCreatingModeless)
        CenterWindow();
    return result;
}

int CQnCommonDlg::DoModeless(CWnd* pParent)
{
    if (!HasWindow()) {
        CWnd* owner = OwnerFor(pParent);
        if (m_bById != 1 && m_strTemplateName.IsEmpty())
            return 0;
        m_bCreatingModeless = true;
        const BOOL created = m_bById == 1 ? CreateFromTemplateId(m_nTemplateId, owner)
                                          : Create(static_cast<LPCTSTR>(m_strTemplateName), owner);
        m_bCreatingModeless = false;
        if (!created)
            return created;
        if (owner != nullptr && pParent == nullptr)
            PlaceOverOwner(*this, owner);
    }
    ShowWindow(SW_SHOW);
    return 1;
}

int CQnCommonDlg::DoModeless(UINT nIDTemplate, CWnd* pParent)
{
    if (HasWindow()) {
        ShowWindow(SW_SHOW);
        return 1;
    }
    CWnd* owner = OwnerFor(pParent);
    m_bCreatingModeless = true;
    const BOOL created = CreateFromTemplateId(nIDTemplate, owner);
    m_bCreatingModeless = false;
    if (!created)
        return FALSE;
    if (owner != nullptr && pParent == nullptr)
        PlaceOverOwner(*this, owner);
    return TRUE;
}

void CQnCommonDlg::SaveConfig(CArchive& ar)
{
    int left = 0, top = 0, width = 0, height = 0;
    if (HasWindow()) {
        ShowWindow(SW_SHOWNORMAL);
        CRect r;
        GetWindowRect(&r);
        left = r.left;
        top = r.top;
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    ar << left << top << width << height;
}

void CQnCommonDlg::LoadConfig(CArchive& ar)
{
    ar >> m_nSavedLeft >> m_nSavedTop >> m_nSavedWidth >> m_nSavedHeight;
    Reposition();
}

// A record saved before the dialog had a window holds an empty rectangle:
// moving there would shrink an open dialog to nothing while it still counts
// as shown, so the window stays where it is; so it does for a size no
// screen has, which only a damaged document holds.
void CQnCommonDlg::Reposition()
{
    if (HasWindow() && IsStoredSizeUsable(m_nSavedWidth, m_nSavedHeight))
        MoveWindow(m_nSavedLeft, m_nSavedTop, m_nSavedWidth, m_nSavedHeight, TRUE);
}

bool CQnCommonDlg::IsStoredSizeUsable(int width, int height)
{
    const int kLargestSide = 16384;
    return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide;
}
