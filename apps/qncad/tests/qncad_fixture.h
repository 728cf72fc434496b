// The program as a user starts it: InitInstance makes the document, the
// frame, the splitter and both views. Tests drive it with window messages
// and answer its boxes and dialogs through the GUI layer's scripts.
#pragma once

#include "MainFrame.h"
#include "QnCadApp.h"
#include "QnCadDoc.h"
#include "QnCadTreeView.h"
#include "QnCadView.h"
#include "resource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

inline bool PumpUntil(const std::function<bool()>& cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class QnCadAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A right click opens the context menu; unless a test chooses, it
        // is dismissed at once instead of waiting for a user.
        QnSetPopupMenuHook([](const std::vector<QnPopupItem>&) { return 0u; });
        ASSERT_TRUE(app.InitInstance());
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        doc = dynamic_cast<CQnCadDoc*>(frame->GetActiveDocument());
        ASSERT_NE(doc, nullptr);
        canvas = frame->CanvasView();
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override
    {
        if (app.m_pMainWnd) {
            doc->SetModifiedFlag(FALSE);
            app.m_pMainWnd->DestroyWindow();
        }
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        std::remove(CQnCadDoc::IniPath());
        // A test that closed the window left its placement for the next.
        app.WriteProfileString("Settings", nullptr, nullptr);
        QnSetPopupMenuHook({});
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled;
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // A built-in node with its top-left corner at (x, y) of the canvas.
    CQnCadProcessor* AddNode(const char* key, int x, int y)
    {
        CQnCadProcessor* node = doc->Pipeline().NewProcessor(key, "BuildInIpClass", false);
        if (node) {
            CPoint at(x, y);
            node->SetViewPosition(at);
        }
        return node;
    }
    // Mouse messages in the canvas's client coordinates.
    void Mouse(UINT message, CPoint p, UINT flags = 0)
    {
        canvas->SendMessage(message, flags, MAKELPARAM(p.x, p.y));
    }
    void Drag(CPoint from, CPoint to)
    {
        Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, to);
    }

    CQnCadApp app;
    CMainFrame* frame = nullptr;
    CQnCadDoc* doc = nullptr;
    CQnCadView* canvas = nullptr;
};
