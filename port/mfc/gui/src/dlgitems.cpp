// CWnd's dialog-item calls, subclassing and UpdateData.
#include "controls/ctlimpl.h"
#include "guibridge.h"
#include "wndtable.h"
#include "qnmfcgui/dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

using qn::gui::WndTable;

namespace {

// Scans every table entry for a window whose parent is w's window and whose id matches, returning
// the first one. nullptr means no such item, and every caller treats that as a no-op or a zero
// result.
HWND ItemOf(const CWnd* w, int nID)
{
    for (const auto& c : WndTable::All()) {
        std::lock_guard lock(WndTable::Lock());
        if (c->parent == w->GetSafeHwnd() && c->id == nID)
            return c->hwnd;
    }
    return nullptr;
}

// An unknown or null handle gives an empty string; the title is copied under the table lock.
std::string TextOf(HWND h)
{
    auto s = WndTable::Find(h);
    if (!s)
        return {};
    std::lock_guard lock(WndTable::Lock());
    return s->title;
}

// The CWnd a window had before it was subclassed, given back by
// UnsubclassWindow.
std::mutex g_lock;
// Allocated on first use and never deleted; every access is made under g_lock.
std::map<HWND, CWnd*>& Originals()
{
    static auto* m = new std::map<HWND, CWnd*>;
    return *m;
}

} // namespace

// A window destroyed while subclassed: its record must not outlive it (every
// progress monitor left one behind).
void qn::gui::ForgetSubclass(HWND h)
{
    std::lock_guard g(g_lock);
    Originals().erase(h);
}

std::size_t qn::gui::SubclassRecords()
{
    std::lock_guard g(g_lock);
    return Originals().size();
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (HWND h = ItemOf(this, nID))
        ::SetWindowText(h, lpszString);
}

// With no such item, the buffer is emptied when it has room and 0 is returned.
int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const
{
    if (HWND h = ItemOf(this, nID))
        return ::GetWindowText(h, lpStr, nMaxCount);
    if (lpStr && nMaxCount > 0)
        lpStr[0] = '\0';
    return 0;
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    rString = TextOf(ItemOf(this, nID)).c_str();
    return rString.GetLength();
}

// Signed output reinterprets the bits as int, so 0xFFFFFFFF shows as -1; 32 bytes hold any 32-bit
// number.
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    char buf[32];
    if (bSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(nValue));
    else
        std::snprintf(buf, sizeof buf, "%u", nValue);
    SetDlgItemText(nID, buf);
}

// Spaces and tabs may surround the number, but nothing else may. Signed values must fit in int32.
// Unsigned text may not start with '-', since strtoull would wrap "-1" to a huge value. So " 42 "
// gives 42 with TRUE, and "12a" gives 0 with FALSE.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    const std::string t = TextOf(ItemOf(this, nID));
    const char* p = t.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    // Cleared so that an ERANGE overflow can come only from this call.
    errno = 0;
    long long v = 0;
    bool ok = false;
    if (*p) {
        v = bSigned ? std::strtoll(p, &end, 10) : static_cast<long long>(std::strtoull(p, &end, 10));
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        ok = end && *end == '\0' && errno == 0 && (!bSigned || (v >= INT32_MIN && v <= INT32_MAX)) &&
             (bSigned || (*p != '-' && v <= static_cast<long long>(UINT32_MAX)));
    }
    if (lpTrans)
        *lpTrans = ok;
    return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { SendDlgItemMessage(nIDButton, BM_SETCHECK, nCheck, 0); }

// Reads the check state under the control's own lock; a missing control gives 0.
UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    auto c = qn::gui::ControlOf(ItemOf(this, nIDButton));
    if (!c)
        return 0;
    std::lock_guard g(c->lock);
    return static_cast<UINT>(c->state.check);
}

// Every id in the range gets a message; ids without an item are ignored, because
// SendDlgItemMessage returns 0 for them.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        CheckDlgButton(id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

// Returns the first checked id in the range, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (IsDlgButtonChecked(id))
            return id;
    return 0;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    HWND h = ItemOf(this, nID);
    return h ? ::SendMessage(h, message, wParam, lParam) : 0;
}

// Fails on an unknown handle, on a CWnd already attached, off the GUI thread, or when the handle
// already belongs to this object. The previous owner, possibly null, is recorded and detached;
// emplace keeps an existing record for the same handle.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    auto s = WndTable::Find(hWnd);
    if (!s || m_hWnd || !qn::gui::IsGuiThread())
        return FALSE;
    CWnd* old = s->wnd;
    if (old == this)
        return FALSE;
    {
        std::lock_guard g(g_lock);
        Originals().emplace(hWnd, old);
    }
    if (old)
        old->m_hWnd = nullptr;
    {
        std::lock_guard lock(WndTable::Lock());
        s->wnd = this;
    }
    m_hWnd = hWnd;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent)
        return FALSE;
    HWND h = ItemOf(pParent, static_cast<int>(nID));
    return h ? SubclassWindow(h) : FALSE;
}

// Hands the handle back to the recorded CWnd, or to none when there is no record, and detaches
// this object.
HWND CWnd::UnsubclassWindow()
{
    const HWND h = m_hWnd;
    auto s = WndTable::Find(h);
    if (!s || !qn::gui::IsGuiThread())
        return nullptr;
    CWnd* old = nullptr;
    {
        std::lock_guard g(g_lock);
        auto it = Originals().find(h);
        if (it != Originals().end()) {
            old = it->second;
            Originals().erase(it);
        }
    }
    {
        std::lock_guard lock(WndTable::Lock());
        s->wnd = old;
    }
    if (old)
        old->m_hWnd = h;
    m_hWnd = nullptr;
    return h;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// A CUserException from DoDataExchange is deleted and reported as FALSE; other exceptions
// propagate. The base DoDataExchange does nothing, so it yields TRUE.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}
