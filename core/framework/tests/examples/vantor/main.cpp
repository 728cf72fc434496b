// An example host of the linear viewer: it makes a viewer, shows its control
// dialog modeless and runs the dialog's message loop until the user quits.
// Built with the tests only (no deliverable constructs the viewer).
//
// Usage: vantor_host [--smoke | --show]
//   (none)   as a person uses it.
//   --show   answers the start-up producer question with the first producer
//            and presses Run, then leaves the viewer to a person (the
//            screenshot script).
//   --smoke  scripted from start to quit: Run Limit 10, Run until the
//            producer's stop request ends the run, Run Limit -1, Run and
//            Stop, Quit with Yes; exits 0 when the profile was written and
//            every step held.
//
// When the chain restored at start is empty, one built-in Negation is added
// so that Run has something to run.
#include "DirectoryString.h"
#include "QnVantor.h"
#include "QnVantorControlDlg.h"
#include "qnmfcgui.h"
#include "qnmfcgui/appexit.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

typedef CQnVantorControlDlg Dlg;

CWnd* Captioned(const char* caption) {
    const HWND h = ::FindWindow(nullptr, caption);
    return h != nullptr ? CWnd::FromHandle(h) : nullptr;
}

void Press(CWnd* dlg, int id) {
    CWnd* button = dlg->GetDlgItem(id);
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
}

// Drives the dialog from a timer, which also runs inside the modal loops of
// the questions it answers.
class CScript : public CWnd {
public:
    CScript(CQnVantor& vn, Dlg& dlg, bool full) : m_vn(vn), m_dlg(dlg), m_full(full) {}

    bool Start() {
        return CreateEx(0, nullptr, "VantorHostScript", WS_OVERLAPPED, CRect(0, 0, 1, 1), nullptr,
                        0) &&
               SetTimer(1, 20, nullptr) != 0;
    }
    bool Failed() const { return m_failed; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == 1)
            Tick();
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    void Fail(const char* what) {
        std::fprintf(stderr, "vantor_host: %s\n", what);
        m_failed = true;
    }

    void Tick() {
        if (CWnd* selector = Captioned("List Selector")) {
            Press(selector, IDOK);
            return;
        }
        if (CWnd* limit = Captioned("Run Limit")) {
            // The first run stops itself after 10 frames; the second has
            // no limit and is stopped with Stop.
            limit->SetDlgItemText(1001, m_step < 2 ? "10" : "-1");
            Press(limit, IDOK);
            return;
        }
        if (m_busy || m_dlg.GetSafeHwnd() == nullptr || !m_dlg.IsWindowVisible())
            return;
        // A step whose condition never comes (no producer found, a viewer
        // that does not start) fails the run and quits, instead of leaving
        // the host waiting for ever.
        const DWORD now = ::GetTickCount();
        if (m_step != m_timedStep) {
            m_timedStep = m_step;
            m_stepStart = now;
        } else if (m_full && m_step < kQuitStep && now - m_stepStart > kStepTimeoutMs) {
            std::fprintf(stderr, "vantor_host: step %d did not finish within %d s\n", m_step,
                         static_cast<int>(kStepTimeoutMs / 1000));
            m_failed = true;
            if (m_vn.Status() == 0)
                Press(&m_dlg, Dlg::IDC_STOP);
            m_step = kQuitStep;
        }
        m_busy = true;
        Step();
        m_busy = false;
    }

    // Questions are asked by commands posted to the dialog, never from
    // inside this timer: a timer does not fire again while its own handler
    // runs, so it could not answer them.
    void Step() {
        switch (m_step) {
        case 0:
            if (!m_full) {
                Press(&m_dlg, Dlg::IDC_RUN);
                KillTimer(1);
                break;
            }
            m_dlg.PostMessage(WM_COMMAND, Dlg::ID_RUN_LIMIT, 0);
            ++m_step;
            break;
        case 1:
            if (m_dlg.RunLimit() == 10) {
                Press(&m_dlg, Dlg::IDC_RUN);
                if (m_vn.Status() != 0)
                    Fail("Run did not start the viewer");
                ++m_step;
            }
            break;
        case 2:
            // The producer asks the window "QnVantor" to stop after 10.
            if (m_vn.Status() == 1) {
                if (m_vn.ImageConsumer() == nullptr ||
                    m_vn.ImageConsumer()->NumberOfTotalFrameConsume() != 10)
                    Fail("the run limit did not end the run after 10 frames");
                m_dlg.PostMessage(WM_COMMAND, Dlg::ID_RUN_LIMIT, 0);
                ++m_step;
            }
            break;
        case 3:
            if (m_dlg.RunLimit() == -1) {
                Press(&m_dlg, Dlg::IDC_RUN);
                ++m_step;
            }
            break;
        case 4:
            if (m_vn.Status() == 0 && m_vn.ImageConsumer()->NumberOfTotalFrameConsume() >= 3) {
                Press(&m_dlg, Dlg::IDC_STOP);
                if (m_vn.Status() != 1)
                    Fail("Stop did not stop the viewer");
                ++m_step;
            }
            break;
        case kQuitStep:
            KillTimer(1);
            // The quit question is answered with its default, Yes.
            m_dlg.PostMessage(WM_CLOSE, 0, 0);
            ++m_step;
            break;
        default:
            break;
        }
    }

    CQnVantor& m_vn;
    Dlg& m_dlg;
    bool m_full;
    bool m_busy = false;
    bool m_failed = false;
    int m_step = 0;
    int m_timedStep = -1;
    DWORD m_stepStart = 0;
    static constexpr int kQuitStep = 5;
    static constexpr DWORD kStepTimeoutMs = 20000;
};

} // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const bool show = argc > 1 && std::strcmp(argv[1], "--show") == 0;
    if (!QnGuiInit(argc, argv)) {
        std::fputs("vantor_host: no display\n", stderr);
        return 2;
    }
    CQnVantor vn;
    Dlg dlg;
    dlg.SetVantorPtr(&vn);
    // A scripted run answers every box with its default button.
    std::unique_ptr<CQnMessageBoxScript> boxes;
    if (smoke)
        boxes = std::make_unique<CQnMessageBoxScript>();
    std::unique_ptr<CScript> script;
    if (smoke || show) {
        script = std::make_unique<CScript>(vn, dlg, smoke);
        if (!script->Start())
            return 2;
    }
    if (!dlg.DoModeless(nullptr))
        return 1;
    if (vn.PipelineProcessor()->Size() == 0) {
        vn.PipelineProcessor()->AddImageProcessor("Negation", "BuildInIpClass");
        vn.PipelineControlDlg()->RefreshPipelineListBox();
    }
    const int code = dlg.RunMessageLoop();
    vn.PipelineProcessor()->RemoveAll(false);
    QnRunApplicationExitHooks();
    if (!smoke)
        return code;
    struct stat st;
    const CString profile = Dlg::DefaultProfile();
    if (::stat(profile, &st) != 0 || st.st_size == 0) {
        std::fprintf(stderr, "vantor_host: no profile at %s\n", static_cast<LPCTSTR>(profile));
        return 1;
    }
    if (script->Failed())
        return 1;
    std::printf("vantor_host: profile written to %s\n", static_cast<LPCTSTR>(profile));
    return 0;
}
