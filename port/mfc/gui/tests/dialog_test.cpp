// Dialogs, controls, resources and common dialogs on the offscreen
// platform, driven with QtTest input.
#include "dialog_res.h"
#include "pump.h"
#include "qt_widgets.h"
#include "qnmfcgui/shownwindows.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qntest::HostOf;
using qntest::QtOf;

// Formats n bytes as uppercase hex, two digits per byte with no separator, so a byte buffer
// compares as one string. The 4-byte b fits two digits and the NUL.
std::string Hex(const BYTE* p, std::size_t n)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

// Runs the IDD_ALL template with one member per exchanged control. After creation each field shows
// its member's initial value: m_radio 1 checks IDC_RADIO2. The counters record which handlers ran,
// and onInit lets a test act once the dialog is up, also inside DoModal's loop.
class AllDialog : public CDialog {
public:
    explicit AllDialog(CWnd* parent = nullptr) : CDialog(static_cast<UINT>(IDD_ALL), parent) {}
    int m_count = 12;
    CString m_name = "node";
    double m_factor = 1.5;
    BYTE m_byte = 200;
    long m_long = -7;
    // This value lies above INT_MAX, so the field shows whether the unsigned exchange keeps it
    // unsigned ("4000000000").
    UINT m_uint = 4000000000u;
    int m_check = 1;
    int m_radio = 1;
    int m_channel = 2;
    int m_list = 0;
    int m_slider = 30;
    CTreeCtrl m_tree;
    CSliderCtrl m_sliderCtl;
    int cancels = 0;
    int commands = 0;
    int scrolls = 0;
    UINT lastScrollCode = 0;
    HTREEITEM dragged = nullptr;
    POINT dragPoint{};
    std::function<void(AllDialog*)> onInit;

    // The two DDX_Control calls come first, so m_tree and m_sliderCtl are attached before the
    // value exchanges. Each DDV follows its DDX and checks the value just read. A refusal makes
    // UpdateData(TRUE) return FALSE after one prompt.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_TREE, m_tree);
        DDX_Control(pDX, IDC_SLIDER, m_sliderCtl);
        DDX_Text(pDX, IDC_COUNT, m_count);
        // With the 1..5000 range, "0" and "9999" are refused while "4321" and "77" pass.
        DDV_MinMaxInt(pDX, m_count, 1, 5000);
        DDX_Text(pDX, IDC_NAME, m_name);
        // "eleven char" has 11 characters, one over this limit.
        DDV_MaxChars(pDX, m_name, 10);
        DDX_Text(pDX, IDC_FACTOR, m_factor);
        DDX_Text(pDX, IDC_BYTE, m_byte);
        DDX_Text(pDX, IDC_LONG, m_long);
        DDX_Text(pDX, IDC_UINT, m_uint);
        DDX_Check(pDX, IDC_CHECK, m_check);
        DDX_Radio(pDX, IDC_RADIO1, m_radio);
        DDX_CBIndex(pDX, IDC_CHANNEL, m_channel);
        DDX_LBIndex(pDX, IDC_LIST, m_list);
        DDX_Slider(pDX, IDC_SLIDER, m_slider);
    }
    // The base call fills the controls from the members. The slider range 0..255 is set after it
    // and the position reapplied, so GetPos reads 30. onInit runs last, so a test's hook sees a
    // filled dialog.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_sliderCtl.SetRange(0, 255);
        m_sliderCtl.SetPos(m_slider);
        if (onInit)
            onInit(this);
        return TRUE;
    }
    // Counts every route to cancelling (Escape, the close box, the Cancel button) before the base
    // ends or hides the dialog.
    void OnCancel() override
    {
        ++cancels;
        CDialog::OnCancel();
    }
    void OnChannel() { ++commands; }
    // Keeps only the notification code. After a PageUp the tests expect TB_ENDTRACK to be the last
    // one.
    void OnHScroll(UINT code, UINT, CWnd*)
    {
        ++scrolls;
        lastScrollCode = code;
    }
    // For TVN_BEGINDRAG the header is the start of an NMTREEVIEW, so the cast reads the dragged
    // item and the start point for the test to check.
    void OnBeginDrag(NMHDR* hdr, LRESULT* result)
    {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
        dragged = nm->itemNew.hItem;
        dragPoint = nm->ptDrag;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Maps the combo's selection change to OnChannel, the trackbar's horizontal scroll to OnHScroll
// and the tree's begin-drag to OnBeginDrag.
BEGIN_MESSAGE_MAP(AllDialog, CDialog)
ON_CONTROL(CBN_SELCHANGE, IDC_CHANNEL, OnChannel)
ON_WM_HSCROLL()
ON_NOTIFY(TVN_BEGINDRAG, IDC_TREE, OnBeginDrag)
END_MESSAGE_MAP()

class DialogTest : public testing::Test {
protected:
    // Destroys the dialog if the test left it alive, then pumps with an always-true condition so
    // events from the destruction run before the next test.
    void TearDown() override
    {
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
        PumpUntil([] { return true; }, 0);
    }
    AllDialog dlg;
};

// A handle-qualified lookup finds only that module's string, though both modules use IDS_SHARED.
TEST(ResourceTest, SameIdInTwoModulesDoesNotClash)
{
    // Scoped: "othermodule" exists only for this test body, as UnloadedModuleIsGone relies on.
    QnResourceRegistration other(kOtherResources);
    const HINSTANCE first = QnResourceModule("dialogtests");
    const HINSTANCE second = QnResourceModule("othermodule");
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(QnFindString(first, IDS_SHARED), "from the first module");
    EXPECT_STREQ(QnFindString(second, IDS_SHARED), "from the second module");
    // Without a module the current resource module wins, then the order of
    // registration.
    EXPECT_STREQ(QnFindString(nullptr, IDS_SHARED), "from the first module");
    // Making the second module the resource module changes which string a lookup without a module
    // finds. The old module is restored so later tests see the default order.
    const HINSTANCE old = AfxSetResourceModule(second);
    EXPECT_STREQ(QnFindString(nullptr, IDS_SHARED), "from the second module");
    AfxSetResourceModule(old);
    // A 12-byte buffer takes 11 characters plus the NUL, so LoadString returns 11 and "Add
    // selecte". An unknown id copies nothing and returns 0.
    char buf[12];
    EXPECT_EQ(LoadString(first, IDS_TIP, buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "Add selecte");
    EXPECT_EQ(LoadString(first, 1, buf, sizeof buf), 0);
    // A module without the id gives nullptr, with no fallback to other modules.
    EXPECT_EQ(QnFindString(second, IDS_TIP), nullptr);
}

// The registration's destructor unregisters the module: its name no longer resolves, and a lookup
// without a module falls back to the first one.
TEST(ResourceTest, UnloadedModuleIsGone)
{
    {
        QnResourceRegistration other(kOtherResources);
        EXPECT_NE(QnResourceModule("othermodule"), nullptr);
    }
    EXPECT_EQ(QnResourceModule("othermodule"), nullptr);
    EXPECT_STREQ(QnFindString(nullptr, IDS_SHARED), "from the first module");
}

TEST(ResourceTest, MenuInTheBinaryLayout)
{
    BYTE buf[256];
    // Serializes IDR_MENU in the binary menu resource layout into buf and returns the byte count.
    // The hex string is the exact expected output.
    const std::size_t n = QnMenuResourceBytes(QnResourceModule("dialogtests"), IDR_MENU, buf, sizeof buf);
    EXPECT_EQ(Hex(buf, n),
              "00000000"
              "1000" "52006F0069000000"
              "00000A80" "5300650074000000"
              "80000B80" "520065007300650074000000"
              "9000" "480065006C0070000000"
              "00000C80" "410062006F00750074000000"
              "00000000" "0000"
              "81000D80" "58000000");
    // A null module with an unknown id produces no bytes.
    EXPECT_EQ(QnMenuResourceBytes(nullptr, 1, buf, sizeof buf), 0u);
}

TEST(ResourceTest, DrawnIconPixels)
{
    int w = 0, h = 0;
    DWORD px[16];
    // Reads IDI_CROSS as drawn by DrawCross. px[0] is (0, 0) and px[5] is (1, 1), both on the
    // diagonal; px[1] is (1, 0), off it.
    ASSERT_TRUE(QnLoadImagePixels(nullptr, QN_RT_ICON, IDI_CROSS, &w, &h, px, 16));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(px[0], 0xff0000u);
    EXPECT_EQ(px[1], 0xffffffu);
    EXPECT_EQ(px[5], 0xff0000u);
    // A capacity of 15 is under the 16 pixels needed, so the load fails instead of truncating.
    EXPECT_FALSE(QnLoadImagePixels(nullptr, QN_RT_ICON, IDI_CROSS, &w, &h, px, 15));
}

TEST_F(DialogTest, TemplateMakesEveryControlWithItsText)
{
    // The template lacks WS_VISIBLE, so Create builds every control but leaves the dialog hidden.
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    CString s;
    dlg.GetWindowText(s);
    EXPECT_STREQ(s, "All Controls");
    dlg.GetDlgItem(IDC_CHECK)->GetWindowText(s);
    EXPECT_STREQ(s, "unlimit size");
    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_CHANNEL));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 3);
    combo->GetLBText(1, s);
    EXPECT_STREQ(s, "Green");
    auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_LIST));
    ASSERT_NE(list, nullptr);
    // Sorted ignoring case; exact search ignores case too.
    list->GetText(0, s);
    EXPECT_STREQ(s, "Apple");
    // After the case-insensitive sort the list is Apple, fig, pear, so "PEAR" matches index 2. The
    // prefix "pea" is no exact match.
    EXPECT_EQ(list->FindStringExact(-1, "PEAR"), 2);
    EXPECT_EQ(list->FindStringExact(-1, "pea"), LB_ERR);
    EXPECT_NE(dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(IDC_PROGRESS)), nullptr);
    EXPECT_NE(dynamic_cast<CScrollBar*>(dlg.GetDlgItem(IDC_SCROLL)), nullptr);
    // DDX_Control made the members the controls' CWnds.
    EXPECT_EQ(dlg.GetDlgItem(IDC_TREE), &dlg.m_tree);
    // Template size in dialog units, 6 x 13 pixels per 4 x 8 units.
    RECT rc;
    dlg.GetClientRect(&rc);
    // Worked example: 240 * 6 / 4 = 360 pixels wide and 176 * 13 / 8 = 286 pixels high.
    EXPECT_EQ(rc.right, 240 * 6 / 4);
    EXPECT_EQ(rc.bottom, 176 * 13 / 8);
    EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST_F(DialogTest, DataExchangeRoundTrip)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    CString s;
    struct {
        int id;
        const char* shown;
    } const shown[] = {{IDC_COUNT, "12"}, {IDC_NAME, "node"}, {IDC_FACTOR, "1.5"},
                       {IDC_BYTE, "200"}, {IDC_LONG, "-7"},  {IDC_UINT, "4000000000"}};
    // Create ran the exchange into the controls, so each edit already shows its member as text.
    for (const auto& c : shown) {
        dlg.GetDlgItemText(c.id, s);
        EXPECT_STREQ(s, c.shown) << c.id;
    }
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO2), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO1), 0u);
    EXPECT_EQ(dlg.m_sliderCtl.GetPos(), 30);

    dlg.SetDlgItemText(IDC_COUNT, "4321");
    dlg.SetDlgItemText(IDC_NAME, "other");
    // The spaces around the number must not make the double exchange refuse it.
    dlg.SetDlgItemText(IDC_FACTOR, " 0.25 ");
    dlg.SetDlgItemText(IDC_BYTE, "7");
    dlg.SetDlgItemText(IDC_LONG, "-123456");
    dlg.SetDlgItemText(IDC_UINT, "5");
    // The first click takes the check box from 1 to 0. The second selects RADIO1, which clears
    // RADIO2.
    QTest::mouseClick(QtOf(dlg.GetDlgItem(IDC_CHECK)), Qt::LeftButton);
    QTest::mouseClick(QtOf(dlg.GetDlgItem(IDC_RADIO1)), Qt::LeftButton);
    dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_CHANNEL))->SetCurSel(0);
    dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_LIST))->SetCurSel(2);
    dlg.m_sliderCtl.SetPos(99);
    // Reads every control back into its member in one pass; all the new values pass their DDV
    // checks.
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_count, 4321);
    EXPECT_STREQ(dlg.m_name, "other");
    EXPECT_DOUBLE_EQ(dlg.m_factor, 0.25);
    EXPECT_EQ(dlg.m_byte, 7);
    EXPECT_EQ(dlg.m_long, -123456);
    EXPECT_EQ(dlg.m_uint, 5u);
    EXPECT_EQ(dlg.m_check, 0);
    EXPECT_EQ(dlg.m_radio, 0);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO2), 0u) << "auto radio buttons of a group exclude each other";
    EXPECT_EQ(dlg.m_channel, 0);
    EXPECT_EQ(dlg.m_list, 2);
    EXPECT_EQ(dlg.m_slider, 99);
}

TEST_F(DialogTest, RefusedTextsShowTheStandardPrompts)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    struct {
        int id;
        const char* text;
        const char* prompt;
    } const cases[] = {
        {IDC_COUNT, "12x", "Please enter an integer."},
        {IDC_COUNT, "0", "Please enter an integer between 1 and 5000."},
        {IDC_NAME, "eleven char", "Enter no more than 10 characters."},
        {IDC_FACTOR, "abc", "Please enter a number."},
        {IDC_BYTE, "256", "Please enter an integer between 0 and 255."},
        {IDC_UINT, "-1", "Please enter a positive integer."},
    };
    for (const auto& c : cases) {
        // A value DDX took before DDV refused it stays in the field, as on
        // the original: start each case from valid fields.
        dlg.m_count = 12;
        dlg.m_name = "node";
        // Writes the reset members back into the fields before the bad text goes in.
        dlg.UpdateData(FALSE);
        dlg.SetDlgItemText(c.id, c.text);
        // Scoped per case, so its records hold only this case's prompt and no box is shown.
        CQnMessageBoxScript script;
        EXPECT_FALSE(dlg.UpdateData(TRUE)) << c.text;
        auto rec = script.Records();
        ASSERT_EQ(rec.size(), 1u) << c.text;
        EXPECT_EQ(rec[0].text, c.prompt);
    }
}

// Pressing Return in an edit is OK. "9999" fails the 1..5000 check, and the dialog stays open
// (step is 1). "77" then passes and DoModal returns IDOK.
TEST_F(DialogTest, DdvRefusalKeepsModalDialogOpenUntilValid)
{
    CQnMessageBoxScript script;
    int step = 0;
    dlg.onInit = [&step](AllDialog* d) {
        // Runs inside the modal loop once the dialog is up.
        QTimer::singleShot(0, [d, &step] {
            d->SetDlgItemText(IDC_COUNT, "9999");
            // The key runs OK synchronously, and the script answers the prompt. When keyClick
            // returns, the HWND must still exist.
            QTest::keyClick(QtOf(d->GetDlgItem(IDC_COUNT)), Qt::Key_Return);
            step = d->GetSafeHwnd() ? 1 : -1;
            d->SetDlgItemText(IDC_COUNT, "77");
            QTest::keyClick(QtOf(d->GetDlgItem(IDC_NAME)), Qt::Key_Return);
        });
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(step, 1) << "the refused OK left the dialog open";
    EXPECT_EQ(dlg.m_count, 77);
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Records()[0].text, "Please enter an integer between 1 and 5000.");
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(DialogTest, EscapeAndCloseBoxGoToOnCancel)
{
    dlg.onInit = [](AllDialog* d) {
        // Escape in an edit and a WM_CLOSE both reach OnCancel and make DoModal return IDCANCEL.
        // The same object runs modally twice.
        QTimer::singleShot(0, [d] { QTest::keyClick(QtOf(d->GetDlgItem(IDC_NAME)), Qt::Key_Escape); });
    };
    dlg.m_count = 3;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.cancels, 1);

    dlg.onInit = [](AllDialog* d) { QTimer::singleShot(0, [d] { d->SendMessage(WM_CLOSE); }); };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.cancels, 2);
}

// DoModal is called from a worker thread while the main thread's PumpUntil runs the loop the
// dialog lives in. EndDialog's 42 comes back to the worker. Atomics carry the result and the flag
// across threads.
TEST_F(DialogTest, DoModalFromWorkerRunsOnGuiThread)
{
    std::atomic<INT_PTR> result{0};
    std::atomic<bool> done{false};
    dlg.onInit = [](AllDialog* d) { QTimer::singleShot(0, [d] { d->EndDialog(42); }); };
    std::thread t([&] {
        result = dlg.DoModal();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    t.join();
    EXPECT_EQ(result.load(), 42);
}

TEST_F(DialogTest, ModelessEndDialogHidesAndShowNormalShowsTheSameWindowRestored)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    const HWND h = dlg.GetSafeHwnd();
    dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg.IsWindowVisible());
    // Cancel on a modeless dialog hides it but keeps the same HWND, so a later ShowWindow brings
    // that window back.
    QTest::mouseClick(QtOf(dlg.GetDlgItem(IDCANCEL)), Qt::LeftButton);
    EXPECT_EQ(dlg.cancels, 1);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(IsWindow(h));
    dlg.ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetSafeHwnd(), h);
    QWidget* top = QtOf(dlg.GetDlgItem(IDOK))->window();
    // Minimising acts on the top-level Qt window, and SW_SHOWNORMAL must restore it.
    dlg.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(top->isMinimized());
    dlg.ShowWindow(SW_SHOWNORMAL);
    EXPECT_FALSE(top->isMinimized()) << "SW_SHOWNORMAL restores a minimised dialog";
    EXPECT_TRUE(dlg.IsWindowVisible());
}

TEST_F(DialogTest, VisibleTemplateShowsOnCreate)
{
    CDialog d;
    ASSERT_TRUE(d.Create(IDD_VISIBLE));
    EXPECT_TRUE(d.IsWindowVisible());
    // Create on a dialog that already has a window fails. Id 4711 has no template, so Create fails
    // and DoModal returns -1.
    EXPECT_FALSE(d.Create(IDD_VISIBLE)) << "a second creation of a live dialog";
    CDialog missing;
    EXPECT_FALSE(missing.Create(4711));
    EXPECT_EQ(CDialog(4711u).DoModal(), -1);
}

// The test log sees top-level windows as they turn visible, with their
// captions: a dialog shown by its template or by ShowWindow, again after it
// was hidden, not while it stays visible, and never its child controls.
TEST_F(DialogTest, ShownWindowLogSeesTopLevelsTurningVisible)
{
    // Records only from its construction on. IDD_VISIBLE counts as shown; IDD_ALL, still hidden,
    // does not.
    CQnShownWindowLog log;
    CDialog visible;
    ASSERT_TRUE(visible.Create(IDD_VISIBLE));
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    EXPECT_EQ(log.Records().size(), 1u) << "a hidden dialog is not shown";
    dlg.SetWindowText("Second caption");
    dlg.ShowWindow(SW_SHOW);
    dlg.ShowWindow(SW_SHOWNORMAL);
    dlg.GetDlgItem(IDOK)->ShowWindow(SW_HIDE);
    dlg.GetDlgItem(IDOK)->ShowWindow(SW_SHOW);
    dlg.ShowWindow(SW_HIDE);
    dlg.ShowWindow(SW_SHOW);
    // Counting: visible dialog (1), SW_SHOW (2), SW_SHOWNORMAL while visible (none), the child's
    // hide and show (none), hide then show (3). Each caption is the one current when the window
    // was shown.
    const std::vector<QnShownWindow> shown = log.Records();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].hwnd, visible.GetSafeHwnd());
    EXPECT_EQ(shown[1].hwnd, dlg.GetSafeHwnd());
    EXPECT_EQ(shown[1].caption, "Second caption");
    EXPECT_EQ(shown[2].hwnd, dlg.GetSafeHwnd());
    EXPECT_TRUE(log.Shown("Second caption"));
    {
        // While the first log lives, a second one records nothing; the show goes to the first log,
        // bringing it to 4.
        CQnShownWindowLog second;
        dlg.ShowWindow(SW_HIDE);
        dlg.ShowWindow(SW_SHOW);
        EXPECT_TRUE(second.Records().empty()) << "one log at a time";
    }
    EXPECT_EQ(log.Records().size(), 4u);
    log.Clear();
    EXPECT_TRUE(log.Records().empty());
}

// A modeless dialog made with a parent belongs to the parent's top-level
// window: a window of its own whose Qt parent is that window (so the window
// manager keeps it above it), found by FindWindow, placed from the owner's
// client area, and destroyed with its owner. A dialog without a parent stays
// a window of its own.
TEST_F(DialogTest, ModelessDialogIsOwnedByItsParentsTopLevel)
{
    CWnd owner;
    // Not visible. The dialog below is given the child button as parent, and must attach to the
    // button's top-level window.
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(200, 150, 700, 550), nullptr, 0));
    CButton inner;
    ASSERT_TRUE(inner.Create("Inner", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &owner, 5));
    CDialog owned;
    ASSERT_TRUE(owned.Create(IDD_VISIBLE, &inner));
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    QWidget* ownerTop = QtOf(&inner)->window();
    QWidget* w = QtOf(owned.GetDlgItem(IDC_COUNT))->window();
    EXPECT_TRUE(w->isWindow()) << "a window of its own, not a child widget";
    EXPECT_NE(w, ownerTop);
    EXPECT_EQ(w->parentWidget(), ownerTop);
    // GetParent reports the owning top-level CWnd, not the button named at Create.
    EXPECT_EQ(owned.GetParent(), &owner);
    EXPECT_EQ(QtOf(dlg.GetDlgItem(IDOK))->window()->parentWidget(), nullptr);
    CString caption;
    owned.GetWindowText(caption);
    EXPECT_EQ(::FindWindow(nullptr, caption), owned.GetSafeHwnd());
    // The owned dialog is placed at or right of and below the owner's client origin in screen
    // coordinates.
    POINT origin{0, 0};
    owner.ClientToScreen(&origin);
    CRect r;
    owned.GetWindowRect(&r);
    EXPECT_GE(r.left, origin.x);
    EXPECT_GE(r.top, origin.y);

    const HWND h = owned.GetSafeHwnd();
    // Destroying the owner destroys the owned dialog with it; the parentless dlg survives.
    owner.DestroyWindow();
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
}

// A modal dialog is kept above the window it belongs to, so a click on that
// window cannot bury it: its Qt window is transient for the named parent's
// top-level window, or for the active window when none is named, while the
// modal loop disables the owner and leaves the dialog enabled. A modeless
// dialog without a parent is kept above the active window the same way.
TEST_F(DialogTest, DialogIsKeptAboveItsOwner)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(200, 150, 700, 550),
                               nullptr, 0));
    CButton inner;
    ASSERT_TRUE(inner.Create("Inner", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &owner, 5));
    QWidget* top = HostOf(&owner);
    // First pass: named parent (the button). Second pass: no parent, where the active window is
    // the owner activated just before. The state is read by a timer inside the modal loop, because
    // DoModal restores the owner afterwards.
    for (CWnd* named : {static_cast<CWnd*>(&inner), static_cast<CWnd*>(nullptr)}) {
        SCOPED_TRACE(named ? "named parent" : "active window");
        top->activateWindow();
        ASSERT_TRUE(PumpUntil([top] { return QApplication::activeWindow() == top; }));
        AllDialog modal(named);
        QWindow* transientFor = nullptr;
        bool ownerEnabled = true;
        bool dialogEnabled = false;
        modal.onInit = [&](AllDialog* d) {
            QTimer::singleShot(0, [&, d] {
                QWidget* w = HostOf(d);
                // Guarded because a widget may have no native window handle.
                transientFor = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
                ownerEnabled = top->isEnabled();
                dialogEnabled = w->isEnabled() && QtOf(d->GetDlgItem(IDOK))->isEnabled();
                d->EndDialog(IDOK);
            });
        };
        EXPECT_EQ(modal.DoModal(), IDOK);
        ASSERT_NE(top->windowHandle(), nullptr);
        EXPECT_EQ(transientFor, top->windowHandle());
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(dialogEnabled);
        EXPECT_TRUE(top->isEnabled()) << "the owner comes back enabled";
    }
    top->activateWindow();
    ASSERT_TRUE(PumpUntil([top] { return QApplication::activeWindow() == top; }));
    // Without a parent, the modeless dialog is transient for the active window but has no QWidget
    // parent. It survives the owner's destruction.
    CDialog modeless;
    ASSERT_TRUE(modeless.Create(IDD_VISIBLE));
    QWidget* w = HostOf(&modeless);
    EXPECT_EQ(w->parentWidget(), nullptr) << "it does not die with the active window";
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), top->windowHandle());
    owner.DestroyWindow();
    EXPECT_TRUE(::IsWindow(modeless.GetSafeHwnd()));
}

// A text static shows "&&" as one ampersand and hides a mnemonic's '&', as
// the original draws it. The window text keeps what was set.
TEST_F(DialogTest, StaticTextDrawsAmpersandsAsTheOriginal)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    const struct {
        const char* text;
        DWORD style;
        const char* shown;
    } cases[] = {
        {"You can drag && drop files", SS_LEFT, "You can drag & drop files"},
        {"&Name:", SS_LEFT, "Name:"},
        {"a && b && &c", SS_CENTER, "a & b & c"},
        {"trailing &", SS_LEFT, "trailing "},
    };
    // Each case gets its own control id and destroys its static before the next.
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CStatic st;
        ASSERT_TRUE(st.Create("", WS_CHILD | WS_VISIBLE | c.style, CRect(0, 0, 200, 20), &owner, id++));
        st.SetWindowText(c.text);
        // The QLabel shows the transformed text, while GetWindowText returns the text exactly as
        // set.
        auto* label = qobject_cast<QLabel*>(QtOf(&st));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), c.shown);
        CString text;
        st.GetWindowText(text);
        EXPECT_STREQ(text, c.text);
        st.DestroyWindow();
    }
    CStatic made;
    // Text given at Create goes through the same transformation as SetWindowText.
    ASSERT_TRUE(made.Create("drag && drop", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &owner, 99));
    EXPECT_EQ(qobject_cast<QLabel*>(QtOf(&made))->text().toStdString(), "drag & drop") << "the text it was made with";
}

// A dialog that keeps a size rule of its own, as editors with a list that
// follows the window do: the rule must run at the move itself.
class SizedDialog : public CDialog {
public:
    SizedDialog() : CDialog(static_cast<UINT>(IDD_ALL)) {}
    std::vector<CSize> sizes;
    // 0 turns the rule off.
    int widthRule = 0; // when set, the width every size is brought back to
    // Calls the base, records the size, then fixes the width with a MoveWindow from inside the
    // handler. That move re-enters OnSize with the corrected size, where the width matches and no
    // further move happens.
    void OnSize(UINT nType, int cx, int cy)
    {
        CDialog::OnSize(nType, cx, cy);
        sizes.emplace_back(cx, cy);
        CRect r;
        GetWindowRect(&r);
        if (widthRule > 0 && r.Width() != widthRule)
            MoveWindow(r.left, r.top, widthRule, r.Height());
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SizedDialog, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

TEST(DialogSizeTest, MoveWindowSizesAtOnceHiddenOrShown)
{
    for (bool visible : {false, true}) {
        SizedDialog d;
        ASSERT_TRUE(d.Create(IDD_ALL));
        if (visible)
            d.ShowWindow(SW_SHOW);
        // Drops the sizes from creation and showing, so only the moves below are counted.
        PumpUntil([] { return true; }, 0);
        d.sizes.clear();
        // The resize must arrive synchronously, as exactly one OnSize with the new size.
        d.MoveWindow(40, 30, 310, 220);
        ASSERT_EQ(d.sizes.size(), 1u) << visible;
        EXPECT_EQ(d.sizes[0], CSize(310, 220)) << visible;
        // The same size again, or the move alone, is no resize.
        d.MoveWindow(40, 30, 310, 220);
        d.MoveWindow(60, 50, 310, 220);
        // A rule that sets the width inside its own handler is told the
        // size it made, and that size stays.
        d.widthRule = 333;
        // Worked example: 300 x 260 is recorded, then the rule moves to 333 and 333 x 260 is
        // recorded. That makes 3 entries, since the same-size move and the plain move added none.
        d.MoveWindow(60, 50, 300, 260);
        ASSERT_EQ(d.sizes.size(), 3u) << visible;
        EXPECT_EQ(d.sizes[1], CSize(300, 260)) << visible;
        EXPECT_EQ(d.sizes[2], CSize(333, 260)) << visible;
        // Showing it, and whatever the window system reports back, leaves
        // the size the rule made.
        d.ShowWindow(SW_SHOW);
        QCoreApplication::processEvents();
        EXPECT_EQ(d.sizes.back(), CSize(333, 260)) << visible;
        CRect r;
        d.GetWindowRect(&r);
        // Worked example: 60 + 333 = 393 and 50 + 260 = 310.
        EXPECT_EQ(r, CRect(60, 50, 393, 310)) << visible;
        // In the hidden pass, showing the dialog adds no OnSize.
        if (!visible)
            EXPECT_EQ(d.sizes.size(), 3u) << "showing told the same size again";
        d.DestroyWindow();
    }
}

// A control's place inside its dialog, read the usual way (GetWindowRect,
// then ScreenToClient), stays put when the dialog moves, hidden or shown.
TEST_F(DialogTest, ControlsFollowTheirDialogsMove)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    CWnd* tree = dlg.GetDlgItem(IDC_TREE);
    ASSERT_NE(tree, nullptr);
    CRect inside;
    // Client-relative rectangle taken once; every move below must leave it unchanged.
    tree->GetWindowRect(&inside);
    dlg.ScreenToClient(&inside);
    for (bool visible : {false, true}) {
        dlg.ShowWindow(visible ? SW_SHOW : SW_HIDE);
        for (const CPoint to : {CPoint(175, 0), CPoint(300, 200)}) {
            CRect r, before;
            dlg.GetWindowRect(&r);
            tree->GetWindowRect(&before);
            dlg.MoveWindow(to.x, to.y, r.Width(), r.Height());
            CRect moved, screen;
            dlg.GetWindowRect(&moved);
            tree->GetWindowRect(&screen);
            // In screen coordinates the tree shifts by exactly the dialog's own shift.
            EXPECT_EQ(before.TopLeft() + (moved.TopLeft() - r.TopLeft()), screen.TopLeft()) << visible;
            dlg.ScreenToClient(&screen);
            EXPECT_EQ(inside, screen) << visible;
        }
    }
}

TEST_F(DialogTest, WindowRectangleRoundTrip)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    for (bool visible : {false, true}) {
        dlg.ShowWindow(visible ? SW_SHOW : SW_HIDE);
        dlg.MoveWindow(123, 77, 300, 200);
        CRect r;
        dlg.GetWindowRect(&r);
        // Worked example: 123 + 300 = 423 and 77 + 200 = 277. Feeding the rectangle back to
        // MoveWindow must change nothing.
        EXPECT_EQ(r, CRect(123, 77, 423, 277)) << visible;
        dlg.MoveWindow(r.left, r.top, r.Width(), r.Height());
        CRect again;
        dlg.GetWindowRect(&again);
        EXPECT_EQ(again, r) << visible;
    }
}

TEST_F(DialogTest, UserInputNotifiesTheParent)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    dlg.ShowWindow(SW_SHOW);
    auto* combo = qobject_cast<QComboBox*>(QtOf(dlg.GetDlgItem(IDC_CHANNEL)));
    ASSERT_NE(combo, nullptr);
    // A selection set by the program sends no CBN_SELCHANGE. Qt's activated signal, a user's
    // choice, sends one command and moves the selection to 2.
    dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_CHANNEL))->SetCurSel(0);
    EXPECT_EQ(dlg.commands, 0) << "the program's selection does not notify";
    emit combo->activated(2);
    EXPECT_EQ(dlg.commands, 1);
    EXPECT_EQ(dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_CHANNEL))->GetCurSel(), 2);

    auto* slider = qobject_cast<QSlider*>(QtOf(&dlg.m_sliderCtl));
    ASSERT_NE(slider, nullptr);
    dlg.m_sliderCtl.SetPos(10);
    EXPECT_EQ(dlg.scrolls, 0);
    slider->setFocus();
    // A key on the focused slider is user input, so WM_HSCROLL reaches the dialog, ending with
    // TB_ENDTRACK, and the position leaves 10.
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_GE(dlg.scrolls, 1);
    EXPECT_EQ(dlg.lastScrollCode, static_cast<UINT>(TB_ENDTRACK));
    EXPECT_NE(dlg.m_sliderCtl.GetPos(), 10);
}

TEST_F(DialogTest, TreeDragSendsBeginDrag)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    dlg.ShowWindow(SW_SHOW);
    HTREEITEM dll = dlg.m_tree.InsertItem("QnBuiltIn", 0, 0);
    HTREEITEM cls = dlg.m_tree.InsertItem("CQnThreshold", 1, 1, dll);
    dlg.m_tree.Expand(dll, TVE_EXPAND);
    EXPECT_TRUE(dlg.m_tree.ItemHasChildren(dll));
    EXPECT_EQ(dlg.m_tree.GetParentItem(cls), dll);
    EXPECT_STREQ(dlg.m_tree.GetItemText(cls), "CQnThreshold");
    CRect r;
    // TRUE asks for the text part of the item only. Hit-testing its centre must give the same
    // item.
    ASSERT_TRUE(dlg.m_tree.GetItemRect(cls, &r, TRUE));
    EXPECT_EQ(dlg.m_tree.HitTest(r.CenterPoint()), cls);

    auto* tree = qobject_cast<QTreeWidget*>(QtOf(&dlg.m_tree));
    ASSERT_NE(tree, nullptr);
    QWidget* vp = tree->viewport();
    // The item centre is mapped into the viewport's coordinates, where the mouse events go.
    const QPoint start = vp->mapFrom(tree->parentWidget(), QPoint(r.CenterPoint().x, r.CenterPoint().y));
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, start);
    // The move holds the left button down, 30 pixels to the right of the press, which is what
    // starts the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 0)), vp->mapToGlobal(QPointF(start + QPoint(30, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    EXPECT_EQ(dlg.dragged, cls);
    EXPECT_EQ(dlg.dragPoint.x, r.CenterPoint().x);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 0));

    CImageList* img = dlg.m_tree.CreateDragImage(cls);
    ASSERT_NE(img, nullptr);
    ASSERT_TRUE(img->BeginDrag(0, CPoint(8, 8)));
    // Worked example: hotspot (8, 8) and enter point (100, 50) put the image's top-left at (92,
    // 42).
    CImageList::DragEnter(nullptr, CPoint(100, 50));
    BOOL dragging = FALSE, shown = FALSE;
    POINT tl{};
    CImageList::QnGetDragState(&dragging, &shown, &tl);
    EXPECT_TRUE(dragging && shown);
    EXPECT_EQ(tl.x, 92);
    EXPECT_EQ(tl.y, 42);
    CImageList::DragLeave(nullptr);
    CImageList::EndDrag();
    CImageList::QnGetDragState(&dragging, &shown, nullptr);
    EXPECT_FALSE(dragging);
    // The caller owns the image from CreateDragImage and deletes it.
    delete img;
}

TEST_F(DialogTest, WorkerReadsTrackbarWhileGuiMovesIt)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    CSliderCtrl* slider = &dlg.m_sliderCtl;
    // Reads the position in a tight loop while the GUI thread steps it through 0..255. A read
    // outside the range counts as bad.
    std::thread worker([&] {
        while (!stop) {
            const int p = slider->GetPos();
            if (p < 0 || p > 255)
                ++bad;
            ++reads;
        }
    });
    for (int i = 0; i <= 255; ++i) {
        slider->SetPos(i);
        QCoreApplication::processEvents();
    }
    // Keeps the worker running for at least 100 reads before stopping it.
    PumpUntil([&] { return reads.load() > 100; });
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(slider->GetPos(), 255);
}

// However wide the range, the trackbar draws at most one tick a pixel (a
// paint walks every tick), and keeps the frequency asked for when it fits.
TEST_F(DialogTest, TrackbarTicksNeverOutnumberItsPixels)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    CSliderCtrl* slider = &dlg.m_sliderCtl;
    auto* q = qobject_cast<QSlider*>(qntest::QtOf(slider));
    ASSERT_NE(q, nullptr);
    const int pixels = q->width();
    ASSERT_GT(pixels, 20);
    struct Case {
        int lo, hi, freq;
    };
    for (const Case& c : {Case{0, 10, 1}, Case{0, 255, 1}, Case{INT_MIN, INT_MAX, 1}, Case{INT_MIN, 0, 7},
                          Case{-5, 5, 3}, Case{0, 1000000, 0}}) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " every " << c.freq);
        slider->SetTicFreq(c.freq);
        slider->SetRange(c.lo, c.hi, TRUE);
        // Computed in long long because INT_MIN..INT_MAX spans 4294967295, which does not fit an
        // int.
        const long long range = static_cast<long long>(c.hi) - c.lo;
        const int interval = q->tickInterval();
        // If range / frequency fits the width, the asked frequency must be kept. Example {-5, 5,
        // 3}: 10 / 3 = 3 ticks. Example {0, 1000000, 0}: the check uses frequency 1, 1000000
        // exceeds the width, so the interval must be coarsened until range / interval fits.
        if (range / std::max(c.freq, 1) <= pixels) {
            EXPECT_EQ(interval, c.freq);
        } else {
            ASSERT_GT(interval, 0);
            EXPECT_LE(range / interval, pixels);
        }
        // Grabbing forces a paint, so each range must paint through.
        const QImage shot = q->grab().toImage();
        EXPECT_FALSE(shot.isNull()) << "painted";
    }
    // A narrower trackbar spaces its ticks out again.
    slider->SetTicFreq(1);
    slider->SetRange(0, 100000, TRUE);
    // At half the width, the interval must widen until 100000 / interval fits the new width.
    q->resize(pixels / 2, q->height());
    EXPECT_FALSE(q->grab().toImage().isNull());
    EXPECT_LE(100000 / q->tickInterval(), pixels / 2);
}

TEST_F(DialogTest, ProgressStepsWrapAndClamp)
{
    ASSERT_TRUE(dlg.Create(IDD_ALL));
    auto* bar = dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(IDC_PROGRESS));
    ASSERT_NE(bar, nullptr);
    bar->SetRange32(0, 10);
    bar->SetStep(4);
    // StepIt returns the position before the step. Worked example on 0..10 with step 4: 0 gives 4
    // and returns 0; 4 gives 8 and returns 4; 8 + 4 = 12 passes 10 and ends at 2.
    EXPECT_EQ(bar->StepIt(), 0);
    EXPECT_EQ(bar->StepIt(), 4);
    EXPECT_EQ(bar->GetPos(), 8);
    bar->StepIt();
    EXPECT_EQ(bar->GetPos(), 2) << "past the top it starts over";
    // SetPos beyond the top clamps to 10.
    bar->SetPos(99);
    EXPECT_EQ(bar->GetPos(), 10);
}

TEST_F(DialogTest, ToolTipTextFromStringsAndCallbackCappedAt79)
{
    class Owner : public CDialog {
    public:
        Owner() : CDialog(static_cast<UINT>(IDD_ALL)) {}
        // Answers TTN_NEEDTEXT with the 100-character text; other notifications return FALSE.
        BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override
        {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
            if (info->hdr.code != TTN_NEEDTEXT)
                return FALSE;
            info->lpszText = const_cast<char*>(text.c_str());
            return TRUE;
        }
        std::string text = std::string(100, 'x');
    } owner;
    ASSERT_TRUE(owner.Create(IDD_ALL));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&owner));
    // The first tool takes its text from the string resource. The second gives no text, so its
    // text is asked of the owner through OnNotify and capped at 79 characters.
    ASSERT_TRUE(tip.AddTool(owner.GetDlgItem(IDOK), IDS_TIP));
    ASSERT_TRUE(tip.AddTool(owner.GetDlgItem(IDC_LIST)));
    EXPECT_STREQ(tip.GetText(owner.GetDlgItem(IDOK)), "Add selected ImageProcessor to pipeline");
    EXPECT_EQ(tip.GetText(owner.GetDlgItem(IDC_LIST)).GetLength(), 79);
    // After deactivation GetText returns empty text.
    tip.Activate(FALSE);
    EXPECT_TRUE(tip.GetText(owner.GetDlgItem(IDOK)).IsEmpty());
    tip.DestroyWindow();
    owner.DestroyWindow();
}

class FileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's with a new unique directory. old.qnc is an empty file that
        // exists for the overwrite and must-exist cases.
        char tmpl[] = "/tmp/qnfiledlgXXXXXX";
        dir = mkdtemp(tmpl);
        existing = dir + "/old.qnc";
        FILE* f = std::fopen(existing.c_str(), "w");
        std::fclose(f);
    }
    void TearDown() override
    {
        // The file goes first, because rmdir removes only an empty directory.
        std::remove(existing.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, existing;
};

TEST_F(FileDialogTest, ScriptedSaveAsksBeforeReplacing)
{
    // The first answer "old" gets the default extension and names the existing old.qnc.
    // OFN_OVERWRITEPROMPT asks, the box script says IDNO, the dialog asks again, and the second
    // answer gives new.qnc.
    CQnCommonDialogScript script({QnCommonDialogAnswer::Path(dir + "/old"), QnCommonDialogAnswer::Path(dir + "/new")});
    CQnMessageBoxScript boxes({IDNO});
    CFileDialog fd(FALSE, "qnc", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   "QnCAD Files (*.qnc)|*.qnc|All Files (*.*)|*.*||");
    EXPECT_EQ(fd.DoModal(), IDOK);
    EXPECT_EQ(std::string(fd.GetPathName()), dir + "/new.qnc");
    EXPECT_STREQ(fd.GetFileName(), "new.qnc");
    EXPECT_STREQ(fd.GetFileExt(), "qnc");
    EXPECT_STREQ(fd.GetFileTitle(), "new");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, existing + " already exists.\nDo you want to replace it?");
    auto rec = script.Records();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].kind, QnCommonDialogKind::Save);
    EXPECT_EQ(rec[0].filter, "QnCAD Files (*.qnc)|*.qnc|All Files (*.*)|*.*||");
    // Worked example: in m_ofn the bars become NULs, so the first 20 bytes are the 19-character
    // description plus its NUL.
    EXPECT_EQ(std::string(fd.m_ofn.lpstrFilter, 20), std::string("QnCAD Files (*.qnc)\0", 20));
}

TEST_F(FileDialogTest, OpenOfMissingFileAsksAgainAndSpentScriptCancels)
{
    CQnCommonDialogScript script({QnCommonDialogAnswer::Path(dir + "/missing.qnc")});
    CQnMessageBoxScript boxes;
    CFileDialog fd(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST);
    EXPECT_EQ(fd.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.Count(), 1u);
    // Two records: the refused missing path, then the spent script, which cancels.
    EXPECT_EQ(script.Records().size(), 2u);

    // Push adds an answer to the live script, and the same CFileDialog object runs again.
    script.Push(QnCommonDialogAnswer::Path(existing));
    EXPECT_EQ(fd.DoModal(), IDOK);
    EXPECT_EQ(std::string(fd.GetPathName()), existing);
}

// Several files picked at once come back in order through
// GetStartPosition / GetNextPathName; without OFN_ALLOWMULTISELECT only the
// first counts; a missing one among them asks again.
TEST_F(FileDialogTest, SeveralFilesPickedAtOnceComeBackInOrder)
{
    const std::string a = dir + "/a.bmp", b = dir + "/b.bmp", gone = dir + "/gone.bmp";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    auto picked = [](CFileDialog& fd) {
        std::vector<std::string> paths;
        for (POSITION pos = fd.GetStartPosition(); pos != nullptr;)
            paths.push_back(std::string(fd.GetNextPathName(pos)));
        return paths;
    };
    const DWORD several = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    {
        CQnCommonDialogScript script({QnCommonDialogAnswer::Paths({b, a})});
        CFileDialog fd(TRUE, nullptr, nullptr, several, "Pictures (*.bmp)|*.bmp||");
        EXPECT_EQ(picked(fd), std::vector<std::string>{}) << "nothing before the dialog ran";
        ASSERT_EQ(fd.DoModal(), IDOK);
        // The picked order is kept (b before a), and GetPathName returns the first path.
        EXPECT_EQ(picked(fd), (std::vector<std::string>{b, a}));
        EXPECT_EQ(std::string(fd.GetPathName()), b);
        EXPECT_EQ(script.Records()[0].flags, several);
    }
    {
        CQnCommonDialogScript script({QnCommonDialogAnswer::Paths({a, b})});
        CFileDialog fd(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST);
        ASSERT_EQ(fd.DoModal(), IDOK);
        EXPECT_EQ(picked(fd), std::vector<std::string>{a}) << "one file without the flag";
    }
    {
        // With gone.bmp among the picks, the whole choice is refused with one box, and the second
        // answer (b alone) is taken.
        CQnCommonDialogScript script({QnCommonDialogAnswer::Paths({a, gone}), QnCommonDialogAnswer::Paths({b})});
        CQnMessageBoxScript boxes;
        CFileDialog fd(TRUE, nullptr, nullptr, several);
        ASSERT_EQ(fd.DoModal(), IDOK);
        EXPECT_EQ(picked(fd), std::vector<std::string>{b});
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, gone + "\nFile not found.\nCheck the file name and try again.");
        ASSERT_EQ(fd.DoModal(), IDCANCEL) << "the script is spent";
        // A cancelled run clears the previous picks.
        EXPECT_EQ(picked(fd), std::vector<std::string>{});
    }

    // The live dialog: a click on one file and a Ctrl+click on another, then
    // Open, as a person picks them.
    CFileDialog fd(TRUE, nullptr, a.c_str(), several, "Pictures (*.bmp)|*.bmp||");
    bool clicked = false;
    auto* poll = new QTimer;
    // DoModal blocks, so a 10 ms timer acts from inside its loop. The handler does nothing until a
    // QFileDialog is modal and both files are listed.
    QObject::connect(poll, &QTimer::timeout, [poll, &clicked] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The list or the detail view, whichever the dialog shows.
        QAbstractItemView* view = nullptr;
        for (const char* name : {"listView", "treeView"})
            if (auto* v = dialog ? dialog->findChild<QAbstractItemView*>(name) : nullptr; v && v->isVisible())
                view = v;
        if (!view)
            return;
        QModelIndex first, second;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QModelIndex i = view->model()->index(row, 0, root);
            if (i.data().toString() == "a.bmp")
                first = i;
            else if (i.data().toString() == "b.bmp")
                second = i;
        }
        if (!first.isValid() || !second.isValid())
            return; // the folder is still being read
        // Stopped before clicking, so the handler cannot run again during the clicks.
        poll->stop();
        poll->deleteLater();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(first).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(second).center());
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        clicked = open != nullptr;
        if (open)
            QTest::mouseClick(open, Qt::LeftButton);
        else
            dialog->reject();
    });
    poll->start(10);
    ASSERT_EQ(fd.DoModal(), IDOK);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(picked(fd), (std::vector<std::string>{a, b}));
}

TEST(CommonDialogTest, ColourFontFolderAndPrintAnswers)
{
    LOGFONT lf{};
    std::strcpy(lf.lfFaceName, "Arial");
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    // The answers are used in the order of the DoModal calls: colour, font, folder, Cancel for the
    // print dialog, OK for print setup.
    CQnCommonDialogScript script({QnCommonDialogAnswer::Color(RGB(1, 2, 3)), QnCommonDialogAnswer::Font(lf, 120),
                                  QnCommonDialogAnswer::Path("/tmp/images/"), QnCommonDialogAnswer::Cancel(),
                                  QnCommonDialogAnswer::Ok()});
    CColorDialog cd(RGB(9, 9, 9));
    EXPECT_EQ(cd.DoModal(), IDOK);
    EXPECT_EQ(cd.GetColor(), RGB(1, 2, 3));
    CFontDialog fd;
    EXPECT_EQ(fd.DoModal(), IDOK);
    EXPECT_STREQ(fd.GetFaceName(), "Arial");
    EXPECT_EQ(fd.GetSize(), 120);
    EXPECT_TRUE(fd.IsBold());
    CQnFolderDialog folder("Choose");
    EXPECT_EQ(folder.DoModal(), IDOK);
    // The trailing slash of the answered path is dropped.
    EXPECT_STREQ(folder.GetFolderPath(), "/tmp/images");
    CPrintDialog print(FALSE);
    EXPECT_EQ(print.DoModal(), IDCANCEL);
    CPrintDialog setup(TRUE);
    EXPECT_EQ(setup.DoModal(), IDOK);
    auto rec = script.Records();
    ASSERT_EQ(rec.size(), 5u);
    // The colour dialog's initial RGB(9, 9, 9) is recorded as six hex digits.
    EXPECT_EQ(rec[0].initial, "090909");
    EXPECT_EQ(rec[4].kind, QnCommonDialogKind::PrintSetup);
}

TEST(CommonDialogTest, WorkerFileDialogIsAnsweredOnGuiThread)
{
    CQnCommonDialogScript script({QnCommonDialogAnswer::Path("/tmp/a.bmp")});
    std::atomic<bool> done{false};
    CString path;
    std::thread t([&] {
        CFileDialog fd(TRUE, "bmp");
        if (fd.DoModal() == IDOK)
            path = fd.GetPathName();
        done = true;
    });
    // The worker's dialog is answered while this thread pumps, then the path is read after the
    // join.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    t.join();
    EXPECT_STREQ(path, "/tmp/a.bmp");
}

} // namespace

namespace {

// Without a script the file dialog is Qt's own. It starts in the folder of
// the name it was given, else in the folder last chosen, never in the
// working folder (wherever the program was started).
TEST(CommonDialogTest, LiveFileDialogStartsInTheLastUsedFolderNotTheWorkingOne)
{
    namespace fs = std::filesystem;
    const fs::path home = std::getenv("HOME");
    fs::create_directories(home / "work");
    fs::create_directories(home / "other");
    fs::create_directories(home / "named");
    std::ofstream(home / "other" / "pick.txt") << "x";
    const fs::path old = fs::current_path();
    // The working directory is moved to "work", so a dialog opening there would be seen.
    fs::current_path(home / "work");
    std::string seen;
    // Answers the dialog once it is up: notes its folder, then picks the
    // file (or cancels).
    auto answer = [&seen](std::string pick) {
        // Polls every 10 ms until a QFileDialog is modal. It records the folder the dialog opened
        // in, then accepts pick or, when pick is empty, rejects. The timer deletes itself after
        // acting.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, pick, &seen] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!fd)
                return;
            poll->stop();
            poll->deleteLater();
            seen = fd->directory().absolutePath().toStdString();
            if (pick.empty()) {
                fd->reject();
            } else {
                fd->selectFile(QString::fromStdString(pick));
                QMetaObject::invokeMethod(fd, "accept");
            }
        });
        poll->start(10);
    };
    {
        // Given a name inside "named", the dialog opens in that name's folder; the answer picks a
        // file in "other".
        CFileDialog fd(TRUE, nullptr, (home / "named" / "x.txt").c_str());
        answer((home / "other" / "pick.txt").string());
        ASSERT_EQ(fd.DoModal(), IDOK);
        EXPECT_EQ(seen, (home / "named").string()) << "the given name's folder";
        EXPECT_STREQ(fd.GetPathName(), (home / "other" / "pick.txt").c_str());
    }
    for (BOOL open : {TRUE, FALSE}) {
        // Open without a name and Save with a bare name both start in "other", where the last file
        // was picked.
        CFileDialog fd(open, nullptr, open ? nullptr : "new.txt");
        answer("");
        EXPECT_EQ(fd.DoModal(), IDCANCEL);
        EXPECT_EQ(seen, (home / "other").string()) << (open ? "Open" : "Save") << " starts where the last file was";
    }
    // Restores the working directory for the tests after this one.
    fs::current_path(old);
}

} // namespace
