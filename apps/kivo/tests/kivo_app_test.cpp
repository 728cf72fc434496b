// The program as a user starts it: InitInstance makes the document, the
// frame with its bars and the sample view; the frame switches views.
#include "KivoApp.h"
#include "MainFrame.h"
#include "kivo_test_support.h"
#include "resource.h"

using namespace kivotest;

class KivoAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.InitInstance());
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        PumpAll();
    }
    void TearDown() override
    {
        KivoSetDialogHook({});
        if (app.m_pMainWnd) {
            if (CDocument* d = frame->GetActiveDocument())
                d->SetModifiedFlag(FALSE);
            app.m_pMainWnd->DestroyWindow();
        }
        PumpAll();
    }
    CKivoDoc* Doc() { return dynamic_cast<CKivoDoc*>(frame->GetActiveDocument()); }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled;
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CRect Rect(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }

    CKivoApp app;
    CMainFrame* frame = nullptr;
};

TEST_F(KivoAppTest, StartsWithItsBarsTitleAndPresets)
{
    CString title;
    frame->GetWindowText(title);
    EXPECT_NE(title.Find("Kivo"), -1) << title.GetString();
    CRect client;
    frame->GetClientRect(&client);
    const CRect view = Rect(*frame->GetActiveView());
    const CRect classes = Rect(frame->m_wndOutputClassesList), bpn = Rect(frame->m_wndBpnControlBar);
    const CRect switcher = Rect(frame->m_wndViewSwitcher), tools = Rect(frame->m_wndToolBar);
    EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowVisible());
    EXPECT_TRUE(frame->m_wndToolBar.IsWindowVisible());
    EXPECT_GT(classes.Width(), 0);
    EXPECT_GE(classes.left, view.right) << "class bar on the right of the view";
    EXPECT_GE(bpn.left, view.right);
    EXPECT_GE(switcher.top, view.bottom);
    EXPECT_LE(tools.bottom, view.top);
    EXPECT_EQ(frame->m_wndBpnControlBar.GetDlgItem(IDC_BPN_STEP) ? 1 : 0, 1);
    CString step, mom, cycle;
    frame->m_wndBpnControlBar.GetDlgItemText(IDC_BPN_STEP, step);
    frame->m_wndBpnControlBar.GetDlgItemText(IDC_BPN_MOM, mom);
    frame->m_wndBpnControlBar.GetDlgItemText(IDC_BPN_CYCLE, cycle);
    EXPECT_EQ(step, CString("0.05"));
    EXPECT_EQ(mom, CString("0.5"));
    EXPECT_EQ(cycle, CString("4000"));
    EXPECT_FALSE(frame->m_wndBpnControlBar.IsWindowEnabled());
    EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowEnabled());
    EXPECT_EQ(frame->GetMenu()->GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(frame->GetMenu()->GetMenuState(3, MF_BYPOSITION) & MF_GRAYED, 0u);
}

TEST_F(KivoAppTest, ViewSwitchingGraysMenusAndBarsAndStopsTheTrainer)
{
    EXPECT_FALSE(Enabled(ID_VIEW_BPN)) << "no class yet";
    frame->m_wndOutputClassesList.m_wndClassName.SetWindowText("one");
    Command(ID_SAMPLE_ADD);
    ASSERT_EQ(Doc()->GetClassCount(), 1);
    ASSERT_TRUE(WriteImage("app0.bmp", 5, 5, [](int x, int) { return x % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255); }));
    Doc()->GetClass(0)->AddImage("app0.bmp");
    CQnMessageBoxScript boxes;
    EXPECT_TRUE(Enabled(ID_VIEW_BPN));
    EXPECT_TRUE(Enabled(ID_FILE_NEW));
    EXPECT_TRUE(Enabled(ID_FILE_OPEN));
    KivoSetDialogHook([](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK, 0); });
    {
        StdoutCapture quiet;
        Command(ID_VIEW_BPN);
    }
    KivoSetDialogHook({});
    auto* bpn = dynamic_cast<CKivoBpnView*>(frame->GetActiveView());
    ASSERT_NE(bpn, nullptr);
    EXPECT_EQ(frame->CurrentViewId(), static_cast<UINT>(ID_VIEW_BPN));
    EXPECT_EQ(frame->GetMenu()->GetMenuState(3, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(frame->GetMenu()->GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_FALSE(frame->m_wndOutputClassesList.IsWindowEnabled());
    EXPECT_TRUE(frame->m_wndBpnControlBar.IsWindowEnabled());
    EXPECT_FALSE(Enabled(ID_FILE_NEW));
    EXPECT_FALSE(Enabled(ID_FILE_OPEN));
    EXPECT_FALSE(Enabled(ID_FILE_MRU_FILE1));
    EXPECT_EQ(Rect(*bpn).left, 0);

    frame->m_wndBpnControlBar.SetDlgItemText(IDC_BPN_CYCLE, "100000000");
    StdoutCapture quiet;
    Command(ID_BPN_START);
    ASSERT_TRUE(PumpUntil([&] { return bpn->m_currentCycle.load() >= 2; }));
    Command(ID_VIEW_SAMPLE);
    EXPECT_NE(dynamic_cast<CKivoSampleView*>(frame->GetActiveView()), nullptr);
    EXPECT_EQ(frame->GetMenu()->GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_TRUE(frame->m_wndOutputClassesList.IsWindowEnabled());
    EXPECT_FALSE(frame->m_wndBpnControlBar.IsWindowEnabled());
    EXPECT_TRUE(Enabled(ID_FILE_NEW));
}
