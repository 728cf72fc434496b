// A small window that shows the layer at work: shapes and text drawn in
// OnPaint, a worker thread drawing a moving bar through a client DC, a timer
// ticking in the title and a message box on a right click.
#include "qnmfcgui.h"

#include <atomic>
#include <thread>

namespace {

// A private message the worker posts once its drawing loop ends.
constexpr UINT WM_WORKER_DONE = WM_USER + 1;

class CDemoWnd : public CWnd {
public:
    // The worker captures this, so it must be joined before the object goes away.
    ~CDemoWnd() override { StopWorker(); }

    void StartWorker()
    {
        m_worker = std::thread([this] {
            // Draws through a DC only: no Qt on this thread.
            int x = 0;
            while (!m_stop.load()) {
                try {
                    // A fresh client DC each frame; if making one throws CResourceException, the
                    // worker stops drawing.
                    CClientDC dc(this);
                    dc.FillSolidRect(10, 250, 300, 20, RGB(255, 255, 255));
                    // The white strip clears the previous bar before the new one is drawn at its
                    // offset.
                    dc.FillSolidRect(10 + x, 250, 40, 20, RGB(0, 128, 0));
                } catch (CResourceException* e) {
                    e->Delete();
                    break;
                }
                // x steps 0, 5, ..., 255 and wraps back to 0 at 260, so the bar's right edge
                // reaches at most 10+255+40 = 305, inside the strip that ends at 310.
                x = (x + 5) % 260;
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            // Sent from the worker thread once the loop ends; the handler simply returns 0.
            PostMessage(WM_WORKER_DONE);
        });
    }

    void StopWorker()
    {
        // The flag is set before the join; the worker checks it once per 40 ms frame.
        m_stop = true;
        if (m_worker.joinable())
            m_worker.join();
    }

protected:
    int OnCreate(LPCREATESTRUCT cs)
    {
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        // Timer 1 fires every 1000 ms into OnTimer and is killed in OnDestroy.
        SetTimer(1, 1000, nullptr);
        return 0;
    }

    void OnPaint()
    {
        CPaintDC dc(this);
        CPen pen(PS_DASHDOT, 0, RGB(0, 0, 255));
        CBrush brush(RGB(255, 255, 192));
        // The old pen and brush are kept and selected back before the local pen and brush go out
        // of scope.
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(10, 10, 210, 110);
        dc.Ellipse(230, 10, 330, 110);
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        CFont font;
        font.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, FF_ROMAN,
                        "Times New Roman");
        CFont* oldFont = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        CRect text(10, 130, 330, 230);
        // A length of -1 means the text runs to its terminator; DT_WORDBREAK wraps it within the
        // 320-pixel-wide rectangle.
        dc.DrawText("qnmfcgui demo\nright click for a message box", -1, &text, DT_CENTER | DT_WORDBREAK);
        dc.SelectObject(oldFont);
    }

    void OnTimer(UINT_PTR id)
    {
        CString title;
        // Pre-increment, so the first title shows tick 1.
        title.Format("qnmfcgui demo - tick %d", ++m_ticks);
        SetWindowText(title);
        (void)id;
    }

    void OnRButtonUp(UINT, CPoint)
    {
        AfxMessageBox("Hello from the demo window.", MB_OK | MB_ICONINFORMATION);
    }

    void OnDestroy()
    {
        // The worker stops before the window is gone; PostQuitMessage then ends the message loop.
        StopWorker();
        KillTimer(1);
        PostQuitMessage(0);
    }

    LRESULT OnWorkerDone(WPARAM, LPARAM) { return 0; }

    DECLARE_MESSAGE_MAP()

private:
    std::thread m_worker;
    // Atomic because it is written here and read on the worker thread.
    std::atomic<bool> m_stop{false};
    int m_ticks = 0;
};

BEGIN_MESSAGE_MAP(CDemoWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_RBUTTONUP()
ON_WM_DESTROY()
ON_MESSAGE(WM_WORKER_DONE, OnWorkerDone)
END_MESSAGE_MAP()

class CDemoApp : public CWinApp {
public:
    CDemoApp() : CWinApp("qnmfcgui demo") {}
    BOOL InitInstance() override
    {
        // On the heap: owned through m_pMainWnd and deleted in ExitInstance, or deleted here if
        // creation fails.
        auto* wnd = new CDemoWnd;
        if (!wnd->CreateEx(0, nullptr, "qnmfcgui demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 440, 380),
                           nullptr, 0)) {
            delete wnd;
            return FALSE;
        }
        m_pMainWnd = wnd;
        // Started only after the window exists, since the worker draws into it.
        wnd->StartWorker();
        return TRUE;
    }
    int ExitInstance() override
    {
        delete m_pMainWnd;
        m_pMainWnd = nullptr;
        return CWinApp::ExitInstance();
    }
};

// The single application object that AfxWinMain drives.
CDemoApp theApp;

} // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
