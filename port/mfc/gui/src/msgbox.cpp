/*
 * Shows message boxes for AfxMessageBox and MessageBox. Each request becomes a record of caption,
 * text, type and asking thread, and it is answered in one of three ways: by an installed script,
 * by a Qt dialog run on the GUI thread while the asker waits, or, without a GUI, by the type's
 * default answer after the text is printed to stderr. CQnMessageBoxScript installs one shared
 * script of queued answers under a single lock. Every box answered while that script exists is
 * appended to its records.
 */
#include "qnmfcgui/msgbox.h"

#include "guibridge.h"
#include "msgqueue.h"
#include "qnmfcgui/winthread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// Answers are used front first; records grow by one for each box answered while the script is
// installed.
struct Script {
    std::deque<int> answers;
    std::vector<QnMessageBoxRecord> records;
};

std::mutex g_scriptLock;
Script* g_script = nullptr; // guarded by g_scriptLock

// Button ids in display order for the type's button bits; any other value, MB_OK included, gives
// one OK button. The order matters because the MB_DEFMASK index picks from this list.
std::vector<int> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// Answers from the script when one is installed; false otherwise.
bool Scripted(const QnMessageBoxRecord& asked, int& answer)
{
    std::lock_guard g(g_scriptLock);
    if (!g_script)
        return false;
    // Once the queued answers run out, the box takes its default button; for example, MB_YESNO
    // with MB_DEFBUTTON2 answers IDNO.
    answer = QnDefaultMessageBoxAnswer(asked.type);
    if (!g_script->answers.empty()) {
        answer = g_script->answers.front();
        g_script->answers.pop_front();
    }
    QnMessageBoxRecord r = asked;
    r.answer = answer;
    g_script->records.push_back(std::move(r));
    return true;
}

// fromAfx marks boxes from AfxMessageBox, which ShowQtBox gives a default icon when none is asked
// for.
struct Asked : QnMessageBoxRecord {
    bool fromAfx = false;
};

int ShowQtBox(const Asked& r)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromLatin1(r.caption.c_str()));
    box.setText(QString::fromLatin1(r.text.c_str()));
    UINT icon = r.type & MB_ICONMASK;
    if (r.fromAfx && icon == 0) {
        // The application's boxes show an icon even when none is asked for.
        switch (r.type & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: icon = MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: icon = MB_ICONQUESTION; break;
        default: break;
        }
    }
    switch (icon) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<int> ids = ButtonsOf(r.type);
    std::vector<QPushButton*> buttons;
    for (int id : ids) {
        const char* label = "OK";
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        switch (id) {
        case IDCANCEL: label = "Cancel"; role = QMessageBox::RejectRole; break;
        case IDABORT: label = "&Abort"; role = QMessageBox::RejectRole; break;
        case IDRETRY: label = "&Retry"; role = QMessageBox::AcceptRole; break;
        case IDIGNORE: label = "&Ignore"; role = QMessageBox::AcceptRole; break;
        case IDYES: label = "&Yes"; role = QMessageBox::YesRole; break;
        case IDNO: label = "&No"; role = QMessageBox::NoRole; break;
        default: break;
        }
        buttons.push_back(box.addButton(QString::fromLatin1(label), role));
    }
    // MB_DEFMASK's bits shifted down by 8 give a zero-based button index; an index past the
    // buttons, such as the third on MB_YESNO, falls back to the first.
    const std::size_t def = ((r.type & MB_DEFMASK) >> 8) < ids.size() ? ((r.type & MB_DEFMASK) >> 8) : 0;
    box.setDefaultButton(buttons[def]);
    // Escape closes the box only when it has Cancel or a single button, and it then stands for
    // that button.
    const bool canEscape = std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end() || ids.size() == 1;
    if (canEscape)
        box.setEscapeButton(buttons[ids.size() == 1 ? 0 : static_cast<std::size_t>(
                                        std::find(ids.begin(), ids.end(), IDCANCEL) - ids.begin())]);
    {
        const qn::gui::QuietSizeHintNote quiet;
        box.exec();
    }
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return ids[i];
    // A box closed without a clicked button answers as Escape would: IDOK for a single button,
    // IDCANCEL otherwise, or the type's default answer when Escape is not allowed.
    return canEscape ? (ids.size() == 1 ? IDOK : IDCANCEL) : QnDefaultMessageBoxAnswer(r.type);
}

// A null caption or text becomes an empty string. Without a GUI, an installed script answers;
// otherwise the text goes to stderr and the default answer is returned.
int RunBox(const char* caption, const char* text, UINT type, bool fromAfx)
{
    Asked r;
    r.fromAfx = fromAfx;
    r.caption = caption ? caption : "";
    r.text = text ? text : "";
    r.type = type;
    r.threadId = qn::gui::ThisThreadId();
    int answer = QnDefaultMessageBoxAnswer(type);
    if (!qn::gui::HasGui()) {
        if (!Scripted(r, answer)) {
            if (r.caption.empty())
                std::fprintf(stderr, "%s\n", r.text.c_str());
            else
                std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
        }
        return answer;
    }
    // The box lives on the GUI thread; the asking thread waits for it.
    qn::gui::RunOnGuiSync([&] {
        // The script is checked on the GUI thread as well, so a scripted answer means no dialog
        // appears. r and answer are captured by reference, which holds because the asker waits for
        // the call.
        if (!Scripted(r, answer))
            answer = ShowQtBox(r);
    });
    return answer;
}

} // namespace

// The default button's id: the MB_DEFMASK index into the type's buttons, or the first button when
// that index is out of range.
int QnDefaultMessageBoxAnswer(UINT nType)
{
    const std::vector<int> ids = ButtonsOf(nType);
    const std::size_t def = (nType & MB_DEFMASK) >> 8;
    return def < ids.size() ? ids[def] : ids[0];
}

// The application's name is the caption.
int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) { return RunBox(AfxGetAppName(), lpszText, nType, true); }

int MessageBox(HWND, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    // A null caption shows as "Error".
    return RunBox(lpCaption ? lpCaption : "Error", lpText, uType, false);
}

// Installing a script replaces any earlier one, discarding its answers and records.
CQnMessageBoxScript::CQnMessageBoxScript(std::vector<int> answers)
{
    std::lock_guard g(g_scriptLock);
    delete g_script;
    g_script = new Script;
    g_script->answers.assign(answers.begin(), answers.end());
}

// With the script gone, boxes show again, or print when there is no GUI.
CQnMessageBoxScript::~CQnMessageBoxScript()
{
    std::lock_guard g(g_scriptLock);
    delete g_script;
    g_script = nullptr;
}

// Does nothing when no script is installed.
void CQnMessageBoxScript::Push(int answer)
{
    std::lock_guard g(g_scriptLock);
    if (g_script)
        g_script->answers.push_back(answer);
}

// Returns a copy, so the caller can read it while other threads keep adding records.
std::vector<QnMessageBoxRecord> CQnMessageBoxScript::Records() const
{
    std::lock_guard g(g_scriptLock);
    return g_script ? g_script->records : std::vector<QnMessageBoxRecord>{};
}

std::size_t CQnMessageBoxScript::Count() const
{
    std::lock_guard g(g_scriptLock);
    return g_script ? g_script->records.size() : 0;
}
