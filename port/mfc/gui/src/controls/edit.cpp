/*
 * Wraps a Qt text widget as an edit control. The constructor picks a QLineEdit or a QPlainTextEdit
 * from ES_MULTILINE and applies the style bits. Every later change of the text, by program or
 * user, runs Changed, which copies the text into the window title and sends EN_CHANGE to the
 * parent. Proc answers the edit messages by working on whichever of the two widgets exists. The
 * CEdit methods only send those messages, so the wrappers and the message path behave alike.
 */
#include "ctlimpl.h"

#include "qnmfcgui/controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cstring>

namespace qn::gui {
namespace {

// Single-line edits are a QLineEdit, multi-line ones a QPlainTextEdit; the
// window text is the shadow of the contents.
class Edit : public ControlImpl {
public:
    Edit(QWidget* host, DWORD style, const char* text)
    {
        const QString t = QString::fromLatin1(text);
        if (style & ES_MULTILINE) {
            multi_ = new QPlainTextEdit(host);
            multi_->setPlainText(t);
            multi_->setReadOnly(style & ES_READONLY);
            // Connected after the initial text is set, so building the control sends no EN_CHANGE.
            QObject::connect(multi_, &QPlainTextEdit::textChanged, [this] { Changed(); });
        } else {
            line_ = new QLineEdit(host);
            line_->setText(t);
            line_->setReadOnly(style & ES_READONLY);
            if (style & ES_PASSWORD)
                line_->setEchoMode(QLineEdit::Password);
            if (style & ES_NUMBER)
                line_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line_));
            if (style & ES_RIGHT)
                line_->setAlignment(Qt::AlignRight);
            else if (style & ES_CENTER)
                line_->setAlignment(Qt::AlignHCenter);
            QObject::connect(line_, &QLineEdit::textChanged, [this] { Changed(); });
        }
    }

    QWidget* Widget() const override { return line_ ? static_cast<QWidget*>(line_) : multi_; }

    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        switch (message) {
        case WM_SETTEXT: {
            const QString t = QString::fromLatin1(lParam ? reinterpret_cast<const char*>(lParam) : "");
            SetTitle(t.toLatin1().toStdString());
            // The widget update then fires textChanged, so Changed stores the same title again and
            // the parent gets EN_CHANGE, as it would for a user edit.
            if (line_)
                line_->setText(t);
            else
                multi_->setPlainText(t);
            *result = TRUE;
            return true;
        }
        case EM_SETSEL: {
            // Example: (0, -1) on a 5-character text keeps a at 0 and turns b into 5, selecting
            // everything; (-1, x) puts the caret at the end with no selection.
            int a = static_cast<int>(wParam), b = static_cast<int>(lParam);
            const int n = static_cast<int>(Text().size());
            if (a < 0) {
                a = b = n;  // -1 removes the selection
            }
            if (b < 0 || b > n)
                b = n;
            a = std::min(a, n);
            // A start after the end gives a negative length, which QLineEdit takes as a selection
            // running backwards.
            if (line_)
                line_->setSelection(a, b - a);
            else {
                QTextCursor c = multi_->textCursor();
                c.setPosition(a);
                c.setPosition(b, QTextCursor::KeepAnchor);
                multi_->setTextCursor(c);
            }
            return true;
        }
        case EM_GETSEL: {
            int a, b;
            if (line_) {
                // With no selection, the caret position is reported as both ends.
                a = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
                b = a + static_cast<int>(line_->selectedText().size());
            } else {
                const QTextCursor c = multi_->textCursor();
                a = c.selectionStart();
                b = c.selectionEnd();
            }
            // The ends are also written through the pointers passed in wParam and lParam, which is
            // how CEdit::GetSel reads them; the result packs them as low and high words.
            if (wParam)
                *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(a);
            if (lParam)
                *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(b);
            *result = MAKELRESULT(a, b);
            return true;
        }
        case EM_REPLACESEL: {
            const QString t = QString::fromLatin1(lParam ? reinterpret_cast<const char*>(lParam) : "");
            if (line_)
                line_->insert(t);
            else
                multi_->insertPlainText(t);
            return true;
        }
        case EM_LINESCROLL:
            // Only the multi-line widget scrolls: lParam moves the vertical bar and wParam the
            // horizontal one, in the bars' own units. A single-line edit ignores the request but
            // still reports success.
            if (multi_) {
                QScrollBar* v = multi_->verticalScrollBar();
                v->setValue(v->value() + static_cast<int>(lParam));
                QScrollBar* hb = multi_->horizontalScrollBar();
                hb->setValue(hb->value() + static_cast<int>(wParam));
            }
            *result = TRUE;
            return true;
        case EM_SETREADONLY:
            if (line_)
                line_->setReadOnly(wParam != 0);
            else
                multi_->setReadOnly(wParam != 0);
            *result = TRUE;
            return true;
        case EM_LIMITTEXT:
            // A zero count means the largest length, 32767; multi-line edits keep no limit.
            if (line_)
                line_->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
            return true;
        // A single-line edit always counts as one line. A multi-line one counts QTextDocument
        // blocks, so a trailing newline adds one.
        case EM_GETLINECOUNT:
            *result = multi_ ? multi_->document()->blockCount() : 1;
            return true;
        default:
            return false;
        }
    }

private:
    std::string Text() const
    {
        return (line_ ? line_->text() : multi_->toPlainText()).toLatin1().toStdString();
    }
    void Changed()
    {
        SetTitle(Text());
        // Before hwnd is set there is no window to send from, so only the title is kept.
        if (hwnd)
            Command(EN_CHANGE);
    }

    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
};

} // namespace

std::shared_ptr<ControlImpl> MakeEdit(QWidget* host, DWORD style, const char* text)
{
    return std::make_shared<Edit>(host, style, text);
}

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "Edit", "", dwStyle, rect, pParentWnd, nID);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) { SendMessage(EM_SETSEL, nStartChar, nEndChar); }

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    nStartChar = static_cast<int>(a);
    nEndChar = static_cast<int>(b);
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo)
{
    SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
}

// Lines go in lParam and characters in wParam, the order Proc reads them.
void CEdit::LineScroll(int nLines, int nChars) { SendMessage(EM_LINESCROLL, nChars, nLines); }
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly, 0)); }
void CEdit::LimitText(int nChars) { SendMessage(EM_LIMITTEXT, nChars, 0); }
int CEdit::GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT, 0, 0)); }
