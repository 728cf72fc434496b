/*
 * Wraps a QListWidget as a list box whose strings, item data, selection flags and current
 * selection are mirrored in the shadow state under lock. Program changes arrive as LB_ messages in
 * Proc, which updates the shadow and the widget together while inProc_ is set, so the widget's own
 * selection signal does not report them. User selections reach UserSelected, which reads the
 * widget back into the shadow and sends LBN_SELCHANGE when LBS_NOTIFY was given. The CListBox
 * setters send messages, while the getters read the shadow directly under its lock and so work
 * from any thread.
 */
#include "listitems.h"

#include "qnmfcgui/controls.h"

#include <QListWidget>

#include <algorithm>
#include <cstring>

namespace qn::gui {
namespace {

class ListBox : public ControlImpl {
public:
    ListBox(QWidget* host, DWORD style, const char* items) : list_(new QListWidget(host))
    {
        sorted_ = (style & LBS_SORT) != 0;
        notify_ = (style & LBS_NOTIFY) != 0;
        list_->setSelectionMode(style & LBS_MULTIPLESEL   ? QAbstractItemView::MultiSelection
                                : style & LBS_EXTENDEDSEL ? QAbstractItemView::ExtendedSelection
                                                          : QAbstractItemView::SingleSelection);
        if (style & LBS_MULTICOLUMN) {
            list_->setFlow(QListView::TopToBottom);
            list_->setWrapping(true);
        }
        inProc_ = true;
        // Template items from the creation string are added in order, or at their sorted position
        // under LBS_SORT.
        for (const auto& s : SplitItems(items))
            Add(-1, s, false);
        inProc_ = false;
        // Only the user's selections notify; the program's go through
        // Proc, which keeps the shadow itself.
        QObject::connect(list_, &QListWidget::itemSelectionChanged, [this] {
            if (!inProc_)
                UserSelected();
        });
        // Double clicks go to the parent only under LBS_NOTIFY, and inProc_ does not mask them.
        QObject::connect(list_, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) {
            if (notify_)
                Command(LBN_DBLCLK);
        });
    }

    QWidget* Widget() const override { return list_; }

    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        const int i = static_cast<int>(wParam);
        // Guard sets inProc_ for the whole message and puts back the value it found. Selection
        // signals raised by any case are therefore ignored, and a nested call keeps the outer
        // setting.
        struct Guard {
            bool& f;
            bool old;
            explicit Guard(bool& b) : f(b), old(b) { f = true; }
            ~Guard() { f = old; }
        } guard(inProc_);
        switch (message) {
        case LB_ADDSTRING:
            *result = Add(-1, text ? text : "", false);
            return true;
        // Insertion keeps the requested index even in a sorted list box; only LB_ADDSTRING sorts.
        case LB_INSERTSTRING:
            *result = Add(i, text ? text : "", true);
            return true;
        case LB_DELETESTRING: {
            std::lock_guard g(lock);
            if (i < 0 || i >= static_cast<int>(state.items.size())) {
                *result = LB_ERR;
                return true;
            }
            state.items.erase(state.items.begin() + i);
            state.data.erase(state.data.begin() + i);
            state.selected.erase(state.selected.begin() + i);
            delete list_->takeItem(i);
            // Deleting below the current selection shifts it: with curSel 4, deleting item 2
            // leaves it at 3. Deleting the selected item clears it.
            if (state.curSel == i)
                state.curSel = -1;
            else if (state.curSel > i)
                --state.curSel;
            *result = static_cast<LRESULT>(state.items.size());
            return true;
        }
        case LB_RESETCONTENT: {
            std::lock_guard g(lock);
            state.items.clear();
            state.data.clear();
            state.selected.clear();
            state.curSel = -1;
            list_->clear();
            return true;
        }
        case LB_SETCURSEL: {
            std::lock_guard g(lock);
            const int n = static_cast<int>(state.items.size());
            // Out-of-range indexes clear the selection. Example: with 3 items, index 5 gives sel
            // -1 and returns LB_ERR, while index -1 also clears but returns -1.
            const int sel = (i >= 0 && i < n) ? i : -1;
            state.curSel = sel;
            std::fill(state.selected.begin(), state.selected.end(), false);
            list_->clearSelection();
            if (sel >= 0) {
                state.selected[sel] = true;
                list_->setCurrentRow(sel);
                list_->item(sel)->setSelected(true);
            }
            *result = sel == i ? sel : LB_ERR;
            return true;
        }
        case LB_SETSEL: {
            // wParam: select; lParam: the index, -1 for all.
            std::lock_guard g(lock);
            const int idx = static_cast<int>(lParam);
            const int n = static_cast<int>(state.items.size());
            // Index -1 applies to all items; an out-of-range index changes nothing and returns
            // LB_ERR.
            for (int k = 0; k < n; ++k)
                if (idx == -1 || k == idx) {
                    state.selected[k] = wParam != 0;
                    list_->item(k)->setSelected(wParam != 0);
                }
            *result = (idx >= -1 && idx < n) ? 0 : LB_ERR;
            return true;
        }
        case LB_SETITEMDATA: {
            std::lock_guard g(lock);
            if (i < 0 || i >= static_cast<int>(state.data.size())) {
                *result = LB_ERR;
                return true;
            }
            state.data[i] = static_cast<DWORD_PTR>(lParam);
            return true;
        }
        default:
            return false;
        }
    }

private:
    int Add(int at, const std::string& s, bool exact)
    {
        std::lock_guard g(lock);
        const int n = static_cast<int>(state.items.size());
        // Sorted list boxes without an exact position use SortedIndex; otherwise a negative or
        // too-large index appends. The three parallel vectors and the widget row are inserted at
        // the same index, so they stay aligned.
        const int i = (sorted_ && !exact) ? SortedIndex(state.items, s) : (at < 0 || at > n ? n : at);
        state.items.insert(state.items.begin() + i, s);
        state.data.insert(state.data.begin() + i, 0);
        state.selected.insert(state.selected.begin() + i, false);
        list_->insertItem(i, QString::fromLatin1(s.c_str()));
        // A current selection at or after the new row moves down one, so it keeps naming the same
        // string.
        if (state.curSel >= i)
            ++state.curSel;
        return i;
    }

    void UserSelected()
    {
        {
            // The shadow is filled inside its own scope so the lock is released before Command. A
            // parent handling LBN_SELCHANGE that reads the list box through the CListBox getters
            // takes this same non-recursive mutex.
            std::lock_guard g(lock);
            state.curSel = list_->currentRow();
            for (int k = 0; k < static_cast<int>(state.selected.size()); ++k)
                state.selected[k] = list_->item(k)->isSelected();
        }
        if (notify_)
            Command(LBN_SELCHANGE);
    }

    QListWidget* list_;
    bool sorted_ = false;
    bool notify_ = false;
    bool inProc_ = false;
};

} // namespace

std::shared_ptr<ControlImpl> MakeListBox(QWidget* host, DWORD style, const char* items)
{
    return std::make_shared<ListBox>(host, style, items);
}

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CListBox, CWnd)

using qn::gui::ControlOf;

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "ListBox", "", dwStyle, rect, pParentWnd, nID);
}

int CListBox::AddString(LPCTSTR s) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
int CListBox::InsertString(int i, LPCTSTR s)
{
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
}
int CListBox::DeleteString(UINT i) { return static_cast<int>(SendMessage(LB_DELETESTRING, i, 0)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
int CListBox::SetCurSel(int i) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(i), 0)); }
int CListBox::SetSel(int i, BOOL b) { return static_cast<int>(SendMessage(LB_SETSEL, b, i)); }
int CListBox::SetItemData(int i, DWORD_PTR d)
{
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d)));
}

// Shared body of the getters: when there is no control it returns `fail`; otherwise it reads the
// shadow under its lock without going through the GUI thread.
#define QN_LB_READ(expr, fail)         \
    auto c = ControlOf(m_hWnd);        \
    if (!c)                            \
        return fail;                   \
    std::lock_guard g(c->lock);        \
    const auto& st = c->state;         \
    (void)st;                          \
    return expr

int CListBox::GetCurSel() const { QN_LB_READ(st.curSel, LB_ERR); }
int CListBox::GetCount() const { QN_LB_READ(static_cast<int>(st.items.size()), LB_ERR); }
int CListBox::GetSel(int i) const
{
    QN_LB_READ((i >= 0 && i < static_cast<int>(st.selected.size())) ? (st.selected[i] ? 1 : 0) : LB_ERR, LB_ERR);
}
int CListBox::GetSelCount() const
{
    QN_LB_READ(static_cast<int>(std::count(st.selected.begin(), st.selected.end(), true)), LB_ERR);
}
int CListBox::GetTextLen(int i) const
{
    QN_LB_READ((i >= 0 && i < static_cast<int>(st.items.size())) ? static_cast<int>(st.items[i].size()) : LB_ERR,
               LB_ERR);
}
// Case-insensitive whole-string search after `start`, wrapping to the top; see FindExact.
int CListBox::FindStringExact(int start, LPCTSTR find) const { QN_LB_READ(qn::gui::FindExact(st.items, start, find), LB_ERR); }
DWORD_PTR CListBox::GetItemData(int i) const
{
    QN_LB_READ((i >= 0 && i < static_cast<int>(st.data.size())) ? st.data[i] : static_cast<DWORD_PTR>(LB_ERR),
               static_cast<DWORD_PTR>(LB_ERR));
}

int CListBox::GetText(int i, LPTSTR buf) const
{
    auto c = ControlOf(m_hWnd);
    if (!c || !buf)
        return LB_ERR;
    std::lock_guard g(c->lock);
    if (i < 0 || i >= static_cast<int>(c->state.items.size()))
        return LB_ERR;
    // Copies the string with its terminator, so buf must hold GetTextLen(i) + 1 bytes; the length
    // without the terminator is returned.
    std::memcpy(buf, c->state.items[i].c_str(), c->state.items[i].size() + 1);
    return static_cast<int>(c->state.items[i].size());
}

void CListBox::GetText(int i, CString& s) const
{
    auto c = ControlOf(m_hWnd);
    // s is emptied first, so a missing control or a bad index leaves an empty string.
    s = "";
    if (!c)
        return;
    std::lock_guard g(c->lock);
    if (i >= 0 && i < static_cast<int>(c->state.items.size()))
        s = c->state.items[i].c_str();
}
