#include "ctlimpl.h"

#include "qnmfcgui/controls.h"

#include <QLabel>

namespace qn::gui {
namespace {

// Text statics show the window text; SS_BITMAP and SS_ICON ones show the
// picture named by their text ("#id" or a number) or set later.
class Static : public ControlImpl {
public:
    Static(QWidget* host, DWORD style, const char* text) : label_(new QLabel(host))
    {
        const DWORD type = style & SS_TYPEMASK;
        picture_ = type == SS_BITMAP || type == SS_ICON;
        if (!picture_)
            label_->setText(QString::fromLatin1(text));
        label_->setWordWrap(type == SS_LEFT);
        if (type == SS_CENTER)
            label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        else if (type == SS_RIGHT)
            label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        else
            label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    QWidget* Widget() const override { return label_; }
    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        switch (message) {
        case WM_SETTEXT: {
            const char* t = lParam ? reinterpret_cast<const char*>(lParam) : "";
            SetTitle(t);
            if (!picture_)
                label_->setText(QString::fromLatin1(t));
            *result = TRUE;
            return true;
        }
        case STM_SETIMAGE:
        case STM_SETICON: {
            const LPARAM handle = message == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam;
            *result = image_;
            image_ = handle;
            return true;
        }
        default:
            return false;
        }
    }

private:
    QLabel* label_;
    bool picture_ = false;
    LPARAM image_ = 0;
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
