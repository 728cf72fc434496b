// The program end to end: start-up, the panes, Run, the stop request a node
// posts, Stop and the commands that running disables.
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
#include <string>
#include <thread>

#ifndef QNCAD_DEMO_FILE
#error "QNCAD_DEMO_FILE names the demo document"
#endif

namespace {

bool PumpUntil(const std::function<bool()>& cond)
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
        ASSERT_TRUE(app.InitInstance());
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        doc = dynamic_cast<CQnCadDoc*>(frame->GetActiveDocument());
        ASSERT_NE(doc, nullptr);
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
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled;
    }
    void Open()
    {
        ASSERT_NE(app.OpenDocumentFile(QNCAD_DEMO_FILE), nullptr);
        ASSERT_EQ(doc->Pipeline().NumberOfProcessor(), 3);
    }

    CQnCadApp app;
    CMainFrame* frame = nullptr;
    CQnCadDoc* doc = nullptr;
};

TEST_F(QnCadAppTest, StartUpMakesTreeAndCanvasInTheSplitter)
{
    EXPECT_EQ(frame->Splitter().ColumnWidth(), 150);
    ASSERT_NE(frame->TreeView(), nullptr);
    ASSERT_NE(frame->CanvasView(), nullptr);
    EXPECT_EQ(frame->GetActiveView(), frame->CanvasView());
    CTreeCtrl& tree = frame->TreeView()->GetTreeCtrl();
    HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(root)), "BuildInIpClass");
    bool sawGenerator = false;
    for (HTREEITEM it = tree.GetChildItem(root); it; it = tree.GetNextSiblingItem(it))
        sawGenerator = sawGenerator || tree.GetItemText(it) == "FrameGenerator";
    EXPECT_TRUE(sawGenerator);
    EXPECT_EQ(frame->CanvasView()->GetTotalSize(), CSize(1000, 1000));
}

TEST_F(QnCadAppTest, EnableRulesFollowNodesAndRunning)
{
    EXPECT_FALSE(Enabled(ID_PIPELINE_RUN)) << "no node";
    EXPECT_FALSE(Enabled(ID_FILE_SAVE)) << "no node";
    EXPECT_FALSE(Enabled(ID_PIPELINE_STOP));
    Open();
    EXPECT_TRUE(Enabled(ID_PIPELINE_RUN));
    EXPECT_TRUE(Enabled(ID_FILE_SAVE));
    EXPECT_TRUE(Enabled(ID_LINK_RESETALL));

    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    EXPECT_EQ(std::string(doc->ModePaneText()), "Running...");
    for (UINT id : {ID_PIPELINE_RUN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_NEW, ID_FILE_OPEN, ID_LINK_RESETALL,
                    ID_LINK_SETDEFAULT})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(ID_PIPELINE_STOP));

    frame->SendMessage(WM_COMMAND, ID_PIPELINE_STOP, 0);
    EXPECT_FALSE(doc->Pipeline().IsRunning());
    EXPECT_EQ(std::string(doc->ModePaneText()), "Designing...");
    EXPECT_TRUE(Enabled(ID_PIPELINE_RUN));

    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    EXPECT_TRUE(doc->Pipeline().IsRunning()) << "runs again after a stop";
    frame->SendMessage(WM_COMMAND, ID_PIPELINE_STOP, 0);
}

TEST_F(QnCadAppTest, StopRequestPostedFromAnotherThreadStopsThePipeline)
{
    Open();
    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    const HWND canvas = frame->CanvasView()->GetSafeHwnd();
    std::thread([canvas] { ::PostMessage(canvas, WM_QNCAD_STOP, 0, 0); }).join();
    EXPECT_TRUE(PumpUntil([&] { return !doc->Pipeline().IsRunning(); }));
}

TEST_F(QnCadAppTest, ClosingWhileRunningStopsFirst)
{
    Open();
    frame->SendMessage(WM_COMMAND, ID_PIPELINE_RUN, 0);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    doc->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

} // namespace

namespace {

TEST_F(QnCadAppTest, ProfileLivesUnderTheCompanyKeyAndApplicationName)
{
    EXPECT_EQ(std::string(app.m_pszAppName), "QuillonCAD");
    EXPECT_EQ(std::string(app.m_pszRegistryKey), "Revovu-ridovozar");
}

} // namespace
