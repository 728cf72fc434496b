#include "ctlimpl.h"

#include "../icons.h"
#include "qnmfcgui/controls.h"

#include <QLabel>
#include <QPixmap>

#include <cstdlib>

namespace qn::gui {
namespace {

// The resource id a picture static's text names: "#301" or "301"; 0 for
// none.
UINT PictureId(const char* text)
{
    if (!text)
        return 0;
    if (*text == '#')
        ++text;
    char* end = nullptr;
    const unsigned long id = std::strtoul(text, &end, 10);
    return (end != text && *end == '\0' && id > 0 && id < 0x10000) ? static_cast<UINT>(id) : 0;
}

// What a text static shows of its text: "&&" is one ampersand and a lone
// '&' marks the next letter (a mnemonic, not drawn), unless SS_NOPREFIX asks
// for the text as it is.
QString ShownText(const char* text, DWORD style)
{
    const QString raw = QString::fromLatin1(text ? text : "");
    if (style & SS_NOPREFIX)
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&') {
            if (i + 1 < raw.size() && raw[i + 1] == '&')
                out += '&';
            ++i;
            if (i < raw.size() && raw[i] != '&')
                out += raw[i];
            continue;
        }
        out += raw[i];
    }
    return out;
}

// Text statics show the window text; SS_BITMAP and SS_ICON ones show the
// picture named by their text ("#id" or a number) or set later. A picture
// static takes the picture's size unless SS_CENTERIMAGE (the picture is
// centred) or SS_REALSIZECONTROL (it is stretched over the control).
// SS_OWNERDRAW statics show nothing of their own (their window paints them).
class Static : public ControlImpl {
public:
    Static(QWidget* host, DWORD style, const char* text) : label_(new QLabel(host))
    {
        const DWORD type = style & SS_TYPEMASK;
        picture_ = type == SS_BITMAP || type == SS_ICON;
        ownerDraw_ = type == SS_OWNERDRAW;
        if (ShowsText())
            label_->setText(ShownText(text, style));
        // Text statics wrap at word boundaries, as Windows draws them,
        // whatever their alignment; only SS_LEFTNOWORDWRAP and SS_SIMPLE
        // keep one line.
        label_->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
        if (type == SS_CENTER || (picture_ && (style & SS_CENTERIMAGE)))
            label_->setAlignment(Qt::AlignHCenter | (picture_ ? Qt::AlignVCenter : Qt::AlignTop));
        else if (type == SS_RIGHT)
            label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        else
            label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label_->setScaledContents(picture_ && (style & SS_REALSIZECONTROL) && !(style & SS_CENTERIMAGE));
    }
    QWidget* Widget() const override { return label_; }
    void Created(const char* text) override
    {
        const UINT id = picture_ ? PictureId(text) : 0;
        if (!id)
            return;
        if ((style & SS_TYPEMASK) == SS_ICON)
            Show(IMAGE_ICON, reinterpret_cast<LPARAM>(::LoadIcon(nullptr, MAKEINTRESOURCE(id))));
        else {
            // The control owns the bitmap it loaded itself.
            owned_ = ::LoadBitmap(nullptr, MAKEINTRESOURCE(id));
            Show(IMAGE_BITMAP, reinterpret_cast<LPARAM>(owned_));
        }
    }
    ~Static() override
    {
        if (owned_)
            ::DeleteObject(owned_);
    }
    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        switch (message) {
        case WM_SETTEXT: {
            const char* t = lParam ? reinterpret_cast<const char*>(lParam) : "";
            SetTitle(t);
            if (ShowsText())
                label_->setText(ShownText(t, style));
            *result = TRUE;
            return true;
        }
        case WM_STYLECHANGED: {
            if (static_cast<int>(wParam) != GWL_STYLE || !lParam)
                return false;
            const bool ownerDraw = (reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew & SS_TYPEMASK) == SS_OWNERDRAW;
            if (ownerDraw != ownerDraw_) {
                ownerDraw_ = ownerDraw;
                label_->setText(ShowsText() ? ShownText(Title().c_str(), style) : QString());
            }
            *result = 0;
            return true;
        }
        case STM_SETICON:
            *result = Show(IMAGE_ICON, static_cast<LPARAM>(wParam));
            return true;
        case STM_SETIMAGE:
            *result = Show(static_cast<UINT>(wParam), lParam);
            return true;
        case STM_GETICON:
            *result = imageType_ == IMAGE_ICON ? image_ : 0;
            return true;
        case STM_GETIMAGE:
            *result = imageType_ == static_cast<UINT>(wParam) ? image_ : 0;
            return true;
        default:
            return false;
        }
    }

private:
    // Shows the picture (a copy of its pixels: the caller keeps the handle)
    // and returns the previous handle.
    LPARAM Show(UINT type, LPARAM handle)
    {
        const LPARAM old = image_;
        image_ = handle;
        imageType_ = type;
        qn::gdi::Image img;
        if (!picture_)
            return old; // a text static keeps showing its text
        if (!qn::gdi::PictureOf(type, handle, img)) {
            label_->clear();
            return old;
        }
        label_->setPixmap(QPixmap::fromImage(qn::gdi::ToQImage(img)));
        if (!(style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)))
            if (CWnd* wnd = CWnd::FromHandle(hwnd))
                wnd->SetWindowPos(nullptr, 0, 0, img.width, img.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return old;
    }

    bool ShowsText() const { return !picture_ && !ownerDraw_; }

    QLabel* label_;
    bool picture_ = false;
    bool ownerDraw_ = false;
    LPARAM image_ = 0;
    UINT imageType_ = IMAGE_BITMAP;
    HBITMAP owned_ = nullptr;
};

} // namespace

std::shared_ptr<ControlImpl> MakeStatic(QWidget* host, DWORD style, const char* text)
{
    return std::make_shared<Static>(host, style, text);
}

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "Static", lpszText, dwStyle, rect, pParentWnd, nID);
}

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap)
{
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HICON CStatic::SetIcon(HICON hIcon)
{
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HBITMAP CStatic::GetBitmap() const
{
    return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0));
}

HICON CStatic::GetIcon() const
{
    return reinterpret_cast<HICON>(SendMessage(STM_GETICON, 0, 0));
}
