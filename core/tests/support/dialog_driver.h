// Drives a modal dialog headless: a hidden window whose timer runs a step on
// the GUI thread (also inside the dialog's modal loop) until the step says it
// is done, and control ids looked up in a dialog template by class, so a test
// types into the controls the way a user would.
// Header-only.
#pragma once

#include "qnmfcgui.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

class CDialogDriver : public CWnd {
public:
    // Runs modal() (which shows a modal dialog) while step runs every few
    // milliseconds until it returns true. False when the driver could not
    // start or the step never finished. A step still unfinished after two
    // minutes means the dialog never showed up as expected, and nothing can
    // end a modal loop it does not know: the test program ends with a
    // message instead of hanging. The bound only stops a hang: the work
    // before a dialog shows (a folder scan loading every plug-in in it)
    // took over ten seconds under ThreadSanitizer on a loaded machine.
    bool Run(const std::function<bool()>& stepFn, const std::function<void()>& modal)
    {
        m_step = stepFn;
        m_done = false;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        if (!CreateEx(0, nullptr, "DialogDriver", WS_OVERLAPPEDWINDOW, CRect(0, 0, 20, 20), nullptr, 0))
            return false;
        if (SetTimer(1, 5, nullptr) == 0) {
            DestroyWindow();
            return false;
        }
        modal();
        DestroyWindow();
        return m_done;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && !m_done && m_step) {
            if (m_step()) {
                m_done = true;
                KillTimer(1);
            } else if (std::chrono::steady_clock::now() > m_deadline) {
                std::fputs("CDialogDriver: the expected dialog never showed up\n", stderr);
                std::_Exit(1);
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::function<bool()> m_step;
    bool m_done = false;
    std::chrono::steady_clock::time_point m_deadline;
};

// The top-level window captioned caption, or null.
inline CWnd* FindCaptioned(const char* caption)
{
    const HWND window = ::FindWindow(nullptr, caption);
    return window != nullptr ? CWnd::FromHandle(window) : nullptr;
}

// Runs modal() and, once the dialog captioned caption shows, answers it
// with answer(dlg) on the GUI thread; false as CDialogDriver::Run.
inline bool AnswerDialog(const char* caption, const std::function<void(CWnd*)>& answer,
                         const std::function<void()>& modal)
{
    CDialogDriver driver;
    return driver.Run(
        [&] {
            CWnd* dlg = FindCaptioned(caption);
            if (dlg == nullptr)
                return false;
            answer(dlg);
            return true;
        },
        modal);
}

// The id of the nth control of class cls ("Edit", "ListBox", ...) in the
// dialog template templateId of the resource module; -1 when there is none.
inline int TemplateControlId(const char* module, UINT templateId, const char* cls, int nth = 0)
{
    const QN_DLGTEMPLATE* t = QnFindDialog(QnResourceModule(module), templateId);
    if (t == nullptr)
        return -1;
    for (int i = 0; i < t->count; ++i)
        if (std::strcmp(t->items[i].cls, cls) == 0 && nth-- == 0)
            return t->items[i].id;
    return -1;
}

inline void PressButton(CWnd* dlg, int id)
{
    CWnd* button = dlg->GetDlgItem(id);
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
}

inline CString DialogItemText(CWnd* dlg, int id)
{
    CString text;
    dlg->GetDlgItemText(id, text);
    return text;
}
