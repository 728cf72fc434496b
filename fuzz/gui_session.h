// Shared by the document hosts that show what they load the way a user sees
// it, offscreen (QT_QPA_PLATFORM=offscreen): every configuration dialog a
// node or item opens is painted once, with its controls, then closed by its
// close box; a loaded graph runs a few frames and stops. Nothing here waits on a
// clock but the bounded run (a Stop wakes threads idle on empty queues at
// once).
// A dialog that never closes or a Stop that never returns is a hang, which
// libFuzzer's -timeout reports with its input.
#pragma once

#include "qnmfcgui.h"
#include "qnmfcgui/shownwindows.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// A block freed under AddressSanitizer waits in its quarantine before its
// memory is used again. With the default 256 MB, the windows' surfaces and
// frames that every input makes and frees came from fresh pages each time:
// page faults and clearing them took about half of an input. 16 MB still
// keeps the blocks of several inputs; ASAN_OPTIONS set when the fuzzer
// starts override this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace fuzzhost {

// Runs the GUI thread's pending events and posted messages once.
inline void PumpOnce()
{
    MSG msg;
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

// Paints every visible top-level window, its children (Qt controls among
// them) included, into one image kept for the process: the window's own
// WM_PAINT and each control's drawing run as they would on a screen, and
// what falls outside the image is clipped by the painter, not skipped.
inline void PaintShownWindows()
{
    static QImage* target = new QImage(800, 600, QImage::Format_RGB32);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        QPainter painter(target);
        w->render(&painter);
    }
}

// Paints and closes the dialogs that a call opens. The call runs with the
// closer armed: a message posted to the closer, taken from inside the
// dialog's modal loop, paints every window shown since (the dialog and any
// box it opens) and closes each the way a user would: its close box first;
// a dialog still open at the next step (some keep Cancel for another use)
// gets its OK button, then, still open, EndDialog. The closer posts itself
// again until the call returns. A call that opens nothing leaves one posted
// message behind, which finds the closer disarmed.
class CDialogCloser : public CWnd {
public:
    bool Open()
    {
        return CreateEx(0, nullptr, "FuzzDialogCloser", WS_OVERLAPPED, CRect(0, 0, 1, 1), nullptr, 0) != FALSE;
    }

    void Show(const std::function<void()>& call)
    {
        m_log = std::make_unique<CQnShownWindowLog>();
        m_open.clear();
        m_armed = true;
        PostMessage(kStep, 0, 0);
        call();
        m_armed = false;
        m_open.clear();
        m_log.reset();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kStep)
            return CWnd::WindowProc(message, wParam, lParam);
        if (!m_armed)
            return 0;
        const std::vector<QnShownWindow> shown = m_log->Records();
        m_log->Clear();
        if (!shown.empty())
            PaintShownWindows();
        for (const QnShownWindow& w : shown)
            m_open.push_back({w.hwnd, 0});
        // The newest first: a box over a dialog ends before the dialog. By
        // index: a close that opens another dialog runs this step again
        // inside, which adds to the list.
        for (std::size_t i = m_open.size(); i-- > 0;) {
            const HWND hwnd = m_open[i].hwnd;
            if (!::IsWindow(hwnd))
                continue;
            switch (m_open[i].tries++) {
            case 0:
                ::SendMessage(hwnd, WM_CLOSE, 0, 0);
                break;
            case 1:
                ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                break;
            default:
                if (CDialog* dlg = dynamic_cast<CDialog*>(CWnd::FromHandle(hwnd)))
                    dlg->EndDialog(IDCANCEL);
                else
                    ::DestroyWindow(hwnd);
                break;
            }
        }
        if (m_armed)
            PostMessage(kStep, 0, 0);
        return 0;
    }

private:
    struct SOpen {
        HWND hwnd;
        int tries;
    };
    static constexpr UINT kStep = WM_APP + 0x3f1;
    std::unique_ptr<CQnShownWindowLog> m_log;
    std::vector<SOpen> m_open;
    bool m_armed = false;
};

// Pumps the GUI thread until done() says so or the budget is spent; the
// threads being watched run meanwhile.
inline void PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    while (!done() && std::chrono::steady_clock::now() < end) {
        PumpOnce();
        std::this_thread::yield();
    }
}

} // namespace fuzzhost
