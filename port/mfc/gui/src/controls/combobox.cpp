/*
 * Implements the Win32 combo box over a QComboBox subclass, keeping the item strings, per-item
 * data and selection in the shared control state so the CComboBox getters read them under the lock
 * without a message. Each change made through messages updates that state and the Qt widget
 * together, keeping their indexes aligned. For the drop-down and drop-list kinds the window
 * shrinks to one line and the height beyond it becomes the dropped list's, which sets the visible
 * row count when the list opens. User choices and edits reach the parent as CBN_SELCHANGE and
 * CBN_EDITCHANGE.
 */
#include "listitems.h"
#include "../guibridge.h"

#include "qnmfcgui/controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cstring>

namespace qn::gui {
namespace {

// Fewest rows the dropped list shows, so a template sized for the closed
// box alone still opens a usable list.
constexpr int kMinListRows = 5;

// A drop-down list below the closed box, as tall as the pixels the window's
// height left for it (GUI thread only).
class DropDownCombo : public QComboBox {
public:
    explicit DropDownCombo(QWidget* parent) : QComboBox(parent)
    {
        // Qt's default style opens a menu over the box that ignores the row
        // count; the list view below it is what dialog layouts expect.
        setStyleSheet("QComboBox { combobox-popup: 0; }");
    }

    // Pixels below the closed box that the window's height reserved for the list; 0 until
    // WindowHeight records more.
    int listHeight = 0;

    void showPopup() override
    {
        // Row height comes from the first item, or the font when the list is empty, and is at
        // least 1 so the division can't fail. Example: listHeight 100 with rows 16 high gives 6
        // visible rows; listHeight 40 gives 2, raised to kMinListRows.
        const int row = std::max(1, count() > 0 ? view()->sizeHintForRow(0) : fontMetrics().height());
        setMaxVisibleItems(std::max(kMinListRows, listHeight / row));
        QComboBox::showPopup();
    }
};

// The window of a drop-down or drop-list combo box is the closed box, one
// line tall; the height a template or MoveWindow gives beyond that is the
// dropped list's. A simple combo box keeps the whole height.
class ComboBox : public ControlImpl {
public:
    ComboBox(QWidget* host, DWORD style, const char* items) : combo_(new DropDownCombo(host))
    {
        // The low two style bits pick the kind: CBS_SIMPLE and CBS_DROPDOWN get an edit field,
        // CBS_DROPDOWNLIST does not.
        const DWORD type = style & 3;
        simple_ = type == CBS_SIMPLE;
        combo_->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
        // Qt must not add typed text as a new item, or the widget would get rows the item vectors
        // don't have.
        combo_->setInsertPolicy(QComboBox::NoInsert);
        sorted_ = (style & CBS_SORT) != 0;
        for (const auto& s : SplitItems(items))
            Add(-1, s);
        combo_->setCurrentIndex(-1);
        // activated fires only for the user's choice, so CB_SETCURSEL, which calls
        // setCurrentIndex, sends no CBN_SELCHANGE.
        QObject::connect(combo_, &QComboBox::activated, [this](int i) {
            Select(i);
            Command(CBN_SELCHANGE);
        });
        // Only editable kinds have a line edit; textEdited fires for typing, not for setEditText,
        // so WM_SETTEXT sends no CBN_EDITCHANGE.
        if (combo_->lineEdit())
            QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, [this](const QString& t) {
                SetTitle(t.toLatin1().toStdString());
                Command(CBN_EDITCHANGE);
            });
    }

    QWidget* Widget() const override { return combo_; }

    void Created(const char*) override
    {
        // The host was made as tall as the template asked; the box now
        // takes its own height and leaves the rest to the list.
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) {
            const QWidget* host = combo_->parentWidget();
            const QPoint at = qn::gui::ClientPos(host);
            // Moving to the host's current position and size puts the full template height through
            // the window's sizing, which keeps one line for the box.
            wnd->MoveWindow(at.x(), at.y(), host->width(), host->height(), FALSE);
        }
    }

    // A height no taller than the closed box leaves no room for a list, so
    // it is taken as a move (GetWindowRect then MoveWindow, SWP_NOSIZE) and
    // keeps the list it had.
    int WindowHeight(int height) override
    {
        if (simple_)
            return height;
        // Example: a height of 120 with a 22-pixel closed box stores 98 for the list and gives the
        // window 22.
        const int line = combo_->sizeHint().height();
        if (height > line)
            combo_->listHeight = height - line;
        return line;
    }

    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        switch (message) {
        case CB_ADDSTRING:
            *result = Add(-1, text ? text : "");
            return true;
        // Insertion keeps the given index even in a sorted box; an index of -1 or past the end
        // appends.
        case CB_INSERTSTRING:
            *result = Add(static_cast<int>(wParam), text ? text : "", true);
            return true;
        case CB_DELETESTRING: {
            std::lock_guard g(lock);
            const int i = static_cast<int>(wParam);
            if (i < 0 || i >= static_cast<int>(state.items.size())) {
                *result = CB_ERR;
                return true;
            }
            state.items.erase(state.items.begin() + i);
            state.data.erase(state.data.begin() + i);
            combo_->removeItem(i);
            // The recorded selection follows Qt's current index after the removal; the result is
            // the number of items left.
            state.curSel = combo_->currentIndex();
            *result = static_cast<LRESULT>(state.items.size());
            return true;
        }
        case CB_RESETCONTENT: {
            std::lock_guard g(lock);
            state.items.clear();
            state.data.clear();
            state.curSel = -1;
            combo_->clear();
            return true;
        }
        case CB_SETCURSEL: {
            const int i = static_cast<int>(wParam);
            int n;
            {
                std::lock_guard g(lock);
                n = static_cast<int>(state.items.size());
            }
            // An index outside the items clears the selection; the result is then CB_ERR unless -1
            // was asked for.
            const int sel = (i >= 0 && i < n) ? i : -1;
            combo_->setCurrentIndex(sel);
            Select(sel);
            *result = sel == i ? sel : CB_ERR;
            return true;
        }
        case CB_SETITEMDATA: {
            std::lock_guard g(lock);
            const int i = static_cast<int>(wParam);
            if (i < 0 || i >= static_cast<int>(state.data.size())) {
                *result = CB_ERR;
                return true;
            }
            state.data[i] = static_cast<DWORD_PTR>(lParam);
            return true;
        }
        case WM_SETTEXT:
            SetTitle(text ? text : "");
            // Only an editable box shows the text; a drop list records it as the title and keeps
            // its selection.
            if (combo_->isEditable())
                combo_->setEditText(QString::fromLatin1(text ? text : ""));
            *result = TRUE;
            return true;
        default:
            return false;
        }
    }

private:
    // Keeps items, data and widget rows index-aligned. Sorted boxes place by SortedIndex unless
    // exact; otherwise an index below 0 or past the end appends. Each new item's data starts at 0.
    int Add(int at, const std::string& s, bool exact = false)
    {
        std::lock_guard g(lock);
        const int n = static_cast<int>(state.items.size());
        int i = (sorted_ && !exact) ? SortedIndex(state.items, s) : (at < 0 || at > n ? n : at);
        state.items.insert(state.items.begin() + i, s);
        state.data.insert(state.data.begin() + i, 0);
        // After the row is added, a selection at or after it moves down one: curSel 2 and an
        // insert at 1 give 3; no selection (-1) stays.
        combo_->insertItem(i, QString::fromLatin1(s.c_str()));
        if (state.curSel >= i)
            ++state.curSel;
        return i;
    }
    // The selection is recorded as given, -1 included; the title becomes that item's text, or
    // empty when the index is outside the items.
    void Select(int i)
    {
        std::string text;
        {
            std::lock_guard g(lock);
            state.curSel = i;
            if (i >= 0 && i < static_cast<int>(state.items.size()))
                text = state.items[i];
        }
        SetTitle(text);
    }

    DropDownCombo* combo_;
    bool sorted_ = false;
    bool simple_ = false;
};

} // namespace

std::shared_ptr<ControlImpl> MakeComboBox(QWidget* host, DWORD style, const char* items)
{
    return std::make_shared<ComboBox>(host, style, items);
}

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

using qn::gui::ControlOf;

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "ComboBox", "", dwStyle, rect, pParentWnd, nID);
}

int CComboBox::AddString(LPCTSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
int CComboBox::InsertString(int i, LPCTSTR s)
{
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
}
int CComboBox::DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i, 0)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT, 0, 0); }
int CComboBox::SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i), 0)); }
int CComboBox::SetItemData(int i, DWORD_PTR d)
{
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d)));
}

// These getters read the shared state directly under the control's lock and answer CB_ERR when the
// window has no control record or the index is out of range.
int CComboBox::GetCurSel() const
{
    auto c = ControlOf(m_hWnd);
    if (!c)
        return CB_ERR;
    std::lock_guard g(c->lock);
    return c->state.curSel;
}

int CComboBox::GetCount() const
{
    auto c = ControlOf(m_hWnd);
    if (!c)
        return CB_ERR;
    std::lock_guard g(c->lock);
    return static_cast<int>(c->state.items.size());
}

int CComboBox::GetLBTextLen(int i) const
{
    auto c = ControlOf(m_hWnd);
    if (!c)
        return CB_ERR;
    std::lock_guard g(c->lock);
    if (i < 0 || i >= static_cast<int>(c->state.items.size()))
        return CB_ERR;
    return static_cast<int>(c->state.items[i].size());
}

int CComboBox::GetLBText(int i, LPTSTR buf) const
{
    auto c = ControlOf(m_hWnd);
    if (!c || !buf)
        return CB_ERR;
    std::lock_guard g(c->lock);
    if (i < 0 || i >= static_cast<int>(c->state.items.size()))
        return CB_ERR;
    // Copies the terminator too, so buf must hold GetLBTextLen(i) + 1 chars.
    std::memcpy(buf, c->state.items[i].c_str(), c->state.items[i].size() + 1);
    return static_cast<int>(c->state.items[i].size());
}

void CComboBox::GetLBText(int i, CString& s) const
{
    auto c = ControlOf(m_hWnd);
    s = "";
    if (!c)
        return;
    std::lock_guard g(c->lock);
    if (i >= 0 && i < static_cast<int>(c->state.items.size()))
        s = c->state.items[i].c_str();
}

int CComboBox::FindStringExact(int start, LPCTSTR find) const
{
    auto c = ControlOf(m_hWnd);
    if (!c)
        return CB_ERR;
    std::lock_guard g(c->lock);
    return qn::gui::FindExact(c->state.items, start, find);
}

DWORD_PTR CComboBox::GetItemData(int i) const
{
    auto c = ControlOf(m_hWnd);
    if (!c)
        return static_cast<DWORD_PTR>(CB_ERR);
    std::lock_guard g(c->lock);
    if (i < 0 || i >= static_cast<int>(c->state.data.size()))
        return static_cast<DWORD_PTR>(CB_ERR);
    return c->state.data[i];
}
