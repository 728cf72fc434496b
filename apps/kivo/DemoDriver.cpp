/*
 * A timer on the main frame runs a fixed script every 400 ms, with g_step as its position. Each
 * tick either does a step and advances, or leaves g_step as it is while waiting for a file. The
 * script picks the second class and clicks in its thumbnails, writes 1.ready and waits for
 * 1.taken. It then opens the network view with a dialog hook that answers the forced set-up, turns
 * on all axons and starts training. After a pause it writes 2.ready, and stops training once
 * 2.taken appears.
 */
#include "DemoDriver.h"

#include "KivoBpnView.h"
#include "KivoDoc.h"
#include "KivoSampleView.h"
#include "KivoUtil.h"
#include "MainFrame.h"
#include "resource.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

CMainFrame* g_frame = nullptr;
std::string g_dir;
int g_step = 0;

// Only presence counts; any stat failure reads as absent, and the tick tries again later.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void Announce(int n)
{
    if (FILE* f = std::fopen((g_dir + "/" + std::to_string(n) + ".ready").c_str(), "w"))
        std::fclose(f);
}

// Steps that wait break without advancing g_step, so the same step runs again at the next tick.
UINT_PTR Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainFrame* frame = g_frame;
    if (!frame || !frame->GetSafeHwnd())
        return 0;
    auto cmd = [&](UINT id) { frame->SendMessage(WM_COMMAND, id, 0); };
    switch (g_step) {
    case 0: // the second class's thumbnails, one crossed out
        frame->m_wndOutputClassesList.m_wndClassList.SetCurSel(1);
        cmd(ID_SAMPLE_VIEW_IMAGES);
        if (auto* view = dynamic_cast<CKivoSampleView*>(frame->GetActiveView())) {
            // A press and then a release, as a mouse click arrives, at x = thumbnail width + 15, y
            // = 60.
            view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(view->m_thumbWidth + 15, 60));
            view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(view->m_thumbWidth + 15, 60));
        }
        Announce(1);
        ++g_step;
        break;
    case 1:
        if (!Exists(g_dir + "/1.taken"))
            break;
        // Advanced first, so a tick that comes in during the modal set-up dialog does not run this
        // step again.
        ++g_step;
        // The forced set-up comes up: its OK is pressed as a person would.
        KivoSetDialogHook([](CDialog& d) {
            d.SetDlgItemText(IDC_BPN_HIDDEN, "6");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        cmd(ID_VIEW_BPN);
        // Cleared once the view command returns, so later dialogs come up normally.
        KivoSetDialogHook({});
        cmd(ID_BPN_ALL_AXONS);
        frame->m_wndBpnControlBar.SetDlgItemText(IDC_BPN_CYCLE, "100000");
        cmd(ID_BPN_START);
        break;
    // Six ticks of 400 ms each, about 2.4 s of training before the second picture.
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: // let the error trace grow for a moment
        ++g_step;
        break;
    case 8:
        Announce(2);
        ++g_step;
        break;
    case 9:
        if (!Exists(g_dir + "/2.taken"))
            break;
        cmd(ID_BPN_STOP);
        ++g_step;
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

void KivoStartScreenshotDriver(CMainFrame* pFrame)
{
    const char* dir = std::getenv("KIVO_SCREENSHOT_DIR");
    // With no folder named, or no frame, the driver stays off and the program runs as usual.
    if (!dir || !*dir || !pFrame)
        return;
    g_frame = pFrame;
    g_dir = dir;
    ::SetTimer(pFrame->m_hWnd, 0x4B3, 400, Tick);
}
