/*
 * Maps the Win32 button styles onto Qt widgets: push buttons, check boxes (plain, three-state or
 * push-like), radio buttons and group boxes, each behind a ControlImpl that answers the button
 * messages. The check value lives in the shared control state under its lock, and the Qt widget
 * only mirrors it through SetCheck. A click on a checkable widget goes through Clicked, which
 * restores or advances the recorded value and then sends BN_CLICKED to the parent. Radio grouping
 * is worked out from the sibling windows' creation order and WS_GROUP styles.
 */
#include "ctlimpl.h"

#include "../icons.h"
#include "../wndtable.h"
#include "qnmfcgui/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace qn::gui {
namespace {

// Reads a window's style from its table record under the table lock; a handle with no record gives
// 0, so it counts as having no WS_GROUP.
DWORD StyleOf(HWND h)
{
    auto s = WndTable::Find(h);
    if (!s)
        return 0;
    std::lock_guard g(WndTable::Lock());
    return s->style;
}

HWND ParentOf(HWND h)
{
    auto s = WndTable::Find(h);
    if (!s)
        return nullptr;
    std::lock_guard g(WndTable::Lock());
    return s->parent;
}

class Button : public ControlImpl {
public:
    Button(QWidget* host, DWORD style, const char* text)
        : type_(style & BS_TYPEMASK), pictureOnly_((style & (BS_BITMAP | BS_ICON)) != 0)
    {
        // Bitmap and icon buttons show only their picture, so their caption is dropped here and
        // never reaches the widget.
        const QString t = pictureOnly_ ? QString() : QString::fromLatin1(text);
        switch (type_) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            // A push-like check box becomes a checkable push button; it is not tristate, so
            // SetCheck shows BST_INDETERMINATE on it as unchecked.
            if (style & BS_PUSHLIKE) {
                auto* b = new QPushButton(t, host);
                b->setCheckable(true);
                button_ = b;
            } else {
                auto* c = new QCheckBox(t, host);
                c->setTristate(type_ == BS_3STATE || type_ == BS_AUTO3STATE);
                button_ = c;
            }
            break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            button_ = new QRadioButton(t, host);
            // Each radio sits in its own window: grouping is ours.
            button_->setAutoExclusive(false);
            break;
        case BS_GROUPBOX:
            group_ = new QGroupBox(t, host);
            // A group box has no QAbstractButton, so it returns before the click hookup below,
            // which needs button_.
            return;
        default: {
            auto* b = new QPushButton(t, host);
            b->setDefault(type_ == BS_DEFPUSHBUTTON);
            button_ = b;
            break;
        }
        }
        // Only the auto kinds change their own state on a click.
        if (button_->isCheckable()) {
            // Check boxes, radio buttons and push-like buttons are checkable, so Qt has already
            // toggled them when clicked fires; Clicked then decides the real state. Plain push
            // buttons report the click straight away.
            QObject::connect(button_, &QAbstractButton::clicked, [this](bool) { Clicked(); });
        } else {
            QObject::connect(button_, &QAbstractButton::clicked, [this] { Command(BN_CLICKED); });
        }
    }

    QWidget* Widget() const override { return button_ ? static_cast<QWidget*>(button_) : group_; }

    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        switch (message) {
        case WM_SETTEXT: {
            const char* t = lParam ? reinterpret_cast<const char*>(lParam) : "";
            SetTitle(t);
            if (button_ && !pictureOnly_)
                button_->setText(QString::fromLatin1(t));
            else
                group_->setTitle(QString::fromLatin1(t));
            *result = TRUE;
            return true;
        }
        case BM_GETCHECK: {
            std::lock_guard g(lock);
            *result = state.check;
            return true;
        }
        case BM_SETCHECK:
            SetCheck(static_cast<int>(wParam));
            return true;
        case BM_CLICK:
            if (button_)
                button_->click();
            return true;
        case BM_SETIMAGE:
            *result = image_;
            // The previous image goes back to the caller first; then the handle and its type
            // (wParam: IMAGE_BITMAP or IMAGE_ICON) are replaced and shown.
            image_ = lParam;
            imageType_ = static_cast<UINT>(wParam);
            ShowPicture();
            return true;
        // An image is reported only when asked for by the type it was set with; asking for an icon
        // after SetBitmap gives 0.
        case BM_GETIMAGE:
            *result = imageType_ == static_cast<UINT>(wParam) ? image_ : 0;
            return true;
        default:
            return false;
        }
    }

    // Records the value first, even for push buttons and group boxes, then mirrors it on checkable
    // widgets only. On a tristate check box BST_INDETERMINATE shows partial and any other non-zero
    // value shows checked; elsewhere only BST_CHECKED shows checked.
    void SetCheck(int check)
    {
        {
            std::lock_guard g(lock);
            state.check = check;
        }
        if (!button_ || !button_->isCheckable())
            return;
        if (auto* c = qobject_cast<QCheckBox*>(button_); c && c->isTristate())
            c->setCheckState(check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                        : (check ? Qt::Checked : Qt::Unchecked));
        else
            button_->setChecked(check == BST_CHECKED);
    }

private:
    // A copy of the picture's pixels; Qt greys it when the button is
    // disabled.
    void ShowPicture()
    {
        if (!button_)
            return;
        qn::gdi::Image img;
        // A handle PictureOf can't read as the given type clears the icon; a readable one is shown
        // at its own pixel size.
        if (!qn::gdi::PictureOf(imageType_, image_, img)) {
            button_->setIcon(QIcon());
            return;
        }
        button_->setIcon(QIcon(QPixmap::fromImage(qn::gdi::ToQImage(img))));
        button_->setIconSize(QSize(img.width, img.height));
    }

    bool IsAuto() const { return type_ == BS_AUTOCHECKBOX || type_ == BS_AUTO3STATE || type_ == BS_AUTORADIOBUTTON; }

    void Clicked()
    {
        int check;
        {
            std::lock_guard g(lock);
            check = state.check;
        }
        if (!IsAuto()) {
            // The owner decides: the look goes back to the recorded state.
            SetCheck(check);
        } else if (type_ == BS_AUTORADIOBUTTON) {
            SetCheck(BST_CHECKED);
            UncheckGroup();
        } else if (type_ == BS_AUTO3STATE) {
            // Three-state cycle on the BST values: unchecked 0 to checked 1 to indeterminate 2,
            // then back to 0.
            SetCheck((check + 1) % 3);
        } else {
            SetCheck(check ? BST_UNCHECKED : BST_CHECKED);
        }
        // BN_CLICKED goes to the parent after the new state is recorded, so a handler that calls
        // GetCheck sees it.
        Command(BN_CLICKED);
    }

    // The other automatic radio buttons of this one's group: the siblings
    // from the nearest WS_GROUP one (in creation order) to the next.
    void UncheckGroup()
    {
        // Siblings are the table's windows with the same parent that also have a control record,
        // sorted by seq into creation order. Example: A(WS_GROUP), B, C, D(WS_GROUP); clicking C
        // walks back to A, unchecks A and B if they are automatic radios, and stops at D.
        const HWND parent = ParentOf(hwnd);
        std::vector<std::shared_ptr<ControlImpl>> sibs;
        for (const auto& w : WndTable::All())
            if (ParentOf(w->hwnd) == parent)
                if (auto c = ControlOf(w->hwnd))
                    sibs.push_back(c);
        std::sort(sibs.begin(), sibs.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
        auto me = std::find_if(sibs.begin(), sibs.end(), [this](const auto& c) { return c.get() == this; });
        if (me == sibs.end())
            return;
        auto first = me;
        while (first != sibs.begin() && !(StyleOf((*first)->hwnd) & WS_GROUP))
            --first;
        for (auto it = first; it != sibs.end(); ++it) {
            if (it != first && (StyleOf((*it)->hwnd) & WS_GROUP))
                break;
            if (it->get() == this)
                continue;
            // Only automatic radio buttons are cleared; plain radios and other controls in the
            // range keep their state.
            if (auto* b = dynamic_cast<Button*>(it->get()); b && b->type_ == BS_AUTORADIOBUTTON)
                b->SetCheck(BST_UNCHECKED);
        }
    }

    const DWORD type_;
    const bool pictureOnly_;
    QAbstractButton* button_ = nullptr;
    QGroupBox* group_ = nullptr;
    LPARAM image_ = 0;
    UINT imageType_ = IMAGE_BITMAP;
};

} // namespace

std::shared_ptr<ControlImpl> MakeButton(QWidget* host, DWORD style, const char* text)
{
    return std::make_shared<Button>(host, style, text);
}

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

// Reads the recorded check directly rather than by message; a window with no control record reads
// as 0.
int CButton::GetCheck() const
{
    auto c = qn::gui::ControlOf(m_hWnd);
    if (!c)
        return 0;
    std::lock_guard g(c->lock);
    return c->state.check;
}

void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, nCheck, 0); }

HBITMAP CButton::SetBitmap(HBITMAP hBitmap)
{
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HICON CButton::SetIcon(HICON hIcon)
{
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
}

HBITMAP CButton::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP, 0)); }

HICON CButton::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON, 0)); }
