// Dialog data exchange and validation.
#include "controls/ctlimpl.h"
#include "controls/listitems.h"
#include "wndtable.h"
#include "qnmfcgui/dialog.h"
#include "qnmfcgui/msgbox.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>

// Moves values between a dialog's controls and program variables in both directions, and checks
// them against limits. Each DDX_ routine first calls PrepareCtrl or PrepareEditCtrl to record
// which control it is handling. It then reads the control when m_bSaveAndValidate is set and
// writes it otherwise. On bad input a routine shows a message box and calls Fail, which refocuses
// the recorded control and throws a heap-allocated CUserException. A DDV_ check must therefore
// follow the DDX_ call for its own control, so that Fail focuses the right one. List, slider and
// radio state is read from the control's shared state record under that record's lock rather than
// asked for by message.
IMPLEMENT_DYNAMIC(CUserException, CException)

void AfxThrowUserException() { throw new CUserException; }

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

// Records nIDC as the control Fail will return to and clears the edit flag; returns nullptr when
// the dialog has no child with that id.
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    CWnd* w = m_pDlgWnd->GetDlgItem(nIDC);
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    return w ? w->GetSafeHwnd() : nullptr;
}

// Same as PrepareCtrl, but marks the control as an edit so that Fail also selects all of its text.
HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return h;
}

// When loading, there is no user input to correct, so it throws at once without moving the focus.
void CDataExchange::Fail()
{
    if (!m_bSaveAndValidate)
        AfxThrowUserException();
    // If the recorded control no longer exists, the exception is still thrown below, just without
    // a focus change.
    if (CWnd* w = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
        w->SetFocus();
        if (m_bEditLastControl)
            w->SendMessage(EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {

std::string Text(CDataExchange* pDX, int nIDC)
{
    CString s;
    pDX->m_pDlgWnd->GetDlgItemText(nIDC, s);
    return std::string(s.GetString());
}

void SetText(CDataExchange* pDX, int nIDC, const char* text)
{
    pDX->m_pDlgWnd->SetDlgItemText(nIDC, text);
}

// Lets trailing blanks through but not other trailing text: after parsing "12 " the rest is blank,
// after "12x" it is not.
bool Blank(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

// A whole-text signed number within [lo, hi].
bool ParseSigned(const std::string& t, long long lo, long long hi, long long& out)
{
    const char* p = t.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading blanks itself. errno catches text beyond the long long range, and
    // lo/hi then apply the target type's range: for a short, "40000" parses but exceeds 32767 and
    // is rejected. Empty text leaves end == p and fails.
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno || !Blank(end) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseUnsigned(const std::string& t, unsigned long long hi, unsigned long long& out)
{
    const char* p = t.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // strtoull would accept "-1" and wrap it to the largest value, so a leading minus is refused
    // before parsing.
    if (*p == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p || errno || !Blank(end) || v > hi)
        return false;
    out = v;
    return true;
}

// Fail throws, so the assignment after the check is reached only with a parsed, in-range value.
// Loading widens to long long so one to_string overload serves every signed type.
template <class T>
void ExchangeSigned(CDataExchange* pDX, int nIDC, T& value)
{
    pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        if (!ParseSigned(Text(pDX, nIDC), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) {
            AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        SetText(pDX, nIDC, std::to_string(static_cast<long long>(value)).c_str());
    }
}

// Same flow as ExchangeSigned, but only the upper bound needs checking, since negative text is
// refused by ParseUnsigned.
template <class T>
void ExchangeUnsigned(CDataExchange* pDX, int nIDC, T& value)
{
    pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        unsigned long long v = 0;
        if (!ParseUnsigned(Text(pDX, nIDC), std::numeric_limits<T>::max(), v)) {
            AfxMessageBox("Please enter a positive integer.", MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        SetText(pDX, nIDC, std::to_string(static_cast<unsigned long long>(value)).c_str());
    }
}

template <class T>
void ExchangeFloat(CDataExchange* pDX, int nIDC, T& value, int digits)
{
    pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        const std::string t = Text(pDX, nIDC);
        const char* p = t.c_str();
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(p, &end);
        // ERANGE covers both overflow and underflow, and isfinite rejects the "inf" and "nan"
        // spellings that strtod accepts.
        if (end == p || !Blank(end) || errno == ERANGE || !std::isfinite(v)) {
            AfxMessageBox("Please enter a number.", MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        char buf[64];
        // %g with the type's digit count keeps float values short: 0.1f prints as "0.1" with
        // FLT_DIG, not as its longer double expansion.
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        SetText(pDX, nIDC, buf);
    }
}

// Does nothing when loading, so a program value outside the limits is shown without complaint.
void RangeFail(CDataExchange* pDX, const char* kind, const std::string& lo, const std::string& hi)
{
    if (!pDX->m_bSaveAndValidate)
        return;
    const std::string text = std::string("Please enter ") + kind + " between " + lo + " and " + hi + ".";
    AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
    pDX->Fail();
}

// For example, DDV_MinMaxInt(pDX, 12, 1, 10) shows "Please enter an integer between 1 and 10." and
// then fails.
template <class T>
void CheckRange(CDataExchange* pDX, T value, T lo, T hi, const char* kind)
{
    if (!pDX->m_bSaveAndValidate || (value >= lo && value <= hi))
        return;
    if constexpr (std::is_floating_point_v<T>) {
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%.*g", DBL_DIG, static_cast<double>(lo));
        std::snprintf(b, sizeof b, "%.*g", DBL_DIG, static_cast<double>(hi));
        RangeFail(pDX, kind, a, b);
    } else {
        RangeFail(pDX, kind, std::to_string(lo), std::to_string(hi));
    }
}

// Reads one int field of the control's state record under its lock; returns -1 when the handle has
// no control record.
int Shadow(HWND h, int qn::gui::ControlState::*field)
{
    auto c = qn::gui::ControlOf(h);
    if (!c)
        return -1;
    std::lock_guard g(c->lock);
    return c->state.*field;
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { ExchangeSigned(pDX, nIDC, value); }
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) { ExchangeSigned(pDX, nIDC, value); }
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { ExchangeSigned(pDX, nIDC, value); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { ExchangeUnsigned(pDX, nIDC, value); }
void DDX_Text(CDataExchange* pDX, int nIDC, unsigned long& value) { ExchangeUnsigned(pDX, nIDC, value); }
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) { ExchangeFloat(pDX, nIDC, value, FLT_DIG); }
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { ExchangeFloat(pDX, nIDC, value, DBL_DIG); }

// Kept apart from the templates so the message can name the 0 to 255 range.
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value)
{
    pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        unsigned long long v = 0;
        if (!ParseUnsigned(Text(pDX, nIDC), 255, v)) {
            AfxMessageBox("Please enter an integer between 0 and 255.", MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        value = static_cast<BYTE>(v);
    } else {
        SetText(pDX, nIDC, std::to_string(value).c_str());
    }
}

// Takes text without any check; length limits come from a following DDV_MaxChars.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        pDX->m_pDlgWnd->GetDlgItemText(nIDC, value);
    else
        SetText(pDX, nIDC, value);
}

// Saving stores the raw button state, so a three-state box can give 2 as well as 0 or 1.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(pDX->m_pDlgWnd->IsDlgButtonChecked(nIDC));
    else
        pDX->m_pDlgWnd->CheckDlgButton(nIDC, static_cast<UINT>(value));
}

// The group starts at nIDC and runs over the following radio buttons (in
// creation order) up to the next WS_GROUP control.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND first = pDX->PrepareCtrl(nIDC);
    if (!first)
        return;
    // Finds the dialog's direct children by scanning the whole window table. Each parent field is
    // read under the table lock.
    std::vector<std::shared_ptr<qn::gui::ControlImpl>> sibs;
    const HWND parent = pDX->m_pDlgWnd->GetSafeHwnd();
    for (const auto& w : qn::gui::WndTable::All()) {
        HWND p;
        {
            std::lock_guard g(qn::gui::WndTable::Lock());
            p = w->parent;
        }
        if (p == parent)
            if (auto c = qn::gui::ControlOf(w->hwnd))
                sibs.push_back(c);
    }
    // Sorting by seq restores creation order, so the group is the run of controls that starts at
    // the first button.
    std::sort(sibs.begin(), sibs.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
    auto it = std::find_if(sibs.begin(), sibs.end(), [first](const auto& c) { return c->hwnd == first; });
    // Stays -1 when no button in the group is checked, or when the first button is missing from
    // the list.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // With radio buttons A (WS_GROUP), B and C followed by an edit, the loop visits A, B and C and
    // stops at the edit. Saving gives 1 when B is checked. Loading checks only the button whose
    // index equals value, so -1 clears them all.
    for (int index = 0; it != sibs.end(); ++it, ++index) {
        const DWORD style = (*it)->style;
        if (index > 0 && (style & WS_GROUP))
            break;
        const DWORD type = style & BS_TYPEMASK;
        if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)
            break;
        if (pDX->m_bSaveAndValidate) {
            std::lock_guard g((*it)->lock);
            if ((*it)->state.check)
                value = index;
        } else {
            ::SendMessage((*it)->hwnd, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

// The index comes from the shadow state's curSel, not from a CB_GETCURSEL query.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = Shadow(h, &qn::gui::ControlState::curSel);
    else
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Loading selects an exact, case-insensitive list match searched from the start. If nothing
// matches, the text is placed in the box directly.
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->GetDlgItemText(nIDC, value);
        return;
    }
    auto* combo = dynamic_cast<CComboBox*>(CWnd::FromHandle(h));
    const int i = combo ? combo->FindStringExact(-1, value) : CB_ERR;
    if (i != CB_ERR)
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    else
        ::SetWindowText(h, value);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = Shadow(h, &qn::gui::ControlState::curSel);
    else
        ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Saving gives an empty string when curSel is -1 or past the end of the items.
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    auto c = qn::gui::ControlOf(h);
    if (!c)
        return;
    if (pDX->m_bSaveAndValidate) {
        std::lock_guard g(c->lock);
        const int i = c->state.curSel;
        value = (i >= 0 && i < static_cast<int>(c->state.items.size())) ? c->state.items[i].c_str() : "";
        return;
    }
    int i;
    {
        std::lock_guard g(c->lock);
        i = qn::gui::FindExact(c->state.items, -1, value);
    }
    ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

// wParam TRUE asks the slider to redraw at its new position.
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = Shadow(h, &qn::gui::ControlState::pos);
    else
        ::SendMessage(h, TBM_SETPOS, TRUE, value);
}

void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    // The exchange happens only when the handle maps to a CScrollBar object; otherwise the value
    // is left as it is.
    auto* bar = dynamic_cast<CScrollBar*>(CWnd::FromHandle(h));
    if (!bar)
        return;
    if (pDX->m_bSaveAndValidate)
        value = bar->GetScrollPos();
    else
        bar->SetScrollPos(value);
}

// Binds rControl only once. Later exchanges, in either direction, return early because the object
// already has a window.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.GetSafeHwnd())
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    // Throws without a message box or refocus, even when loading.
    if (!h || !rControl.SubclassWindow(h))
        AfxThrowUserException();
}

void DDV_MinMaxInt(CDataExchange* pDX, int v, int lo, int hi) { CheckRange(pDX, v, lo, hi, "an integer"); }
void DDV_MinMaxShort(CDataExchange* pDX, short v, short lo, short hi) { CheckRange(pDX, v, lo, hi, "an integer"); }
void DDV_MinMaxLong(CDataExchange* pDX, long v, long lo, long hi) { CheckRange(pDX, v, lo, hi, "an integer"); }
void DDV_MinMaxUInt(CDataExchange* pDX, UINT v, UINT lo, UINT hi) { CheckRange(pDX, v, lo, hi, "a positive integer"); }
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD v, DWORD lo, DWORD hi) { CheckRange(pDX, v, lo, hi, "a positive integer"); }
void DDV_MinMaxByte(CDataExchange* pDX, BYTE v, BYTE lo, BYTE hi)
{
    // Compares and prints the bounds as int.
    CheckRange<int>(pDX, v, lo, hi, "an integer");
}
void DDV_MinMaxFloat(CDataExchange* pDX, float v, float lo, float hi) { CheckRange(pDX, v, lo, hi, "a number"); }
void DDV_MinMaxDouble(CDataExchange* pDX, double v, double lo, double hi) { CheckRange(pDX, v, lo, hi, "a number"); }

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    // For example, with nChars 5 the text "abcdef" (length 6) shows "Enter no more than 5
    // characters." and fails.
    if (!pDX->m_bSaveAndValidate || value.GetLength() <= nChars)
        return;
    const std::string text = "Enter no more than " + std::to_string(nChars) + " characters.";
    AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
    pDX->Fail();
}
