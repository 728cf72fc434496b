// A hidden window whose timer runs `step` on the GUI thread every few
// milliseconds, also inside modal loops (dialogs, boxes), until it returns
// true: tests use it to look at and answer windows that a call under test
// opens and waits for. Poke runs `step` once when the GUI thread next
// dispatches its queue, for calls that pump only a message or two.
#pragma once

#include "qnmfcgui.h"

#include <functional>

class CStepWindow : public CWnd {
public:
    std::function<bool()> step;
    bool Open()
    {
        if (!CreateEx(0, nullptr, "StepDriver", WS_OVERLAPPEDWINDOW, CRect(0, 0, 20, 20), nullptr, 0))
            return false;
        return SetTimer(1, 5, nullptr) != 0;
    }
    void Poke() { PostMessage(WM_APP + 1); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP + 1 && step && step())
            KillTimer(1);
        if (message == WM_TIMER && wParam == 1 && step && step())
            KillTimer(1);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
