// The node's properties dialog driven headless: what it shows, the Config
// button's enabled state, Config opening the node's configuration without
// closing, a pressed Escape key and the close box closing it; and canvas
// rectangles turned into window coordinates of a scrolled view.
#include "QnCadProcessor.h"
#include "QnCadProcessorPropertiesDlg.h"
#include "QnCadProcessorRoster.h"
#include "qnmfcgui.h"
#include "qt_widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Three inputs and one output, so the dialog has distinct counts to show. m_hasConfigDialog is set
// directly to control the Config button's enabled state.
class CPropsNode : public CQnCadProcessor {
public:
    CPropsNode(bool hasConfig)
    {
        Setup("PropsNode", "Turns frames upside down", 3, 1);
        m_hasConfigDialog = hasConfig;
    }
    // Counts calls instead of opening any configuration, so the test can tell whether Config or
    // closing reached the node.
    bool ConfigSelf() override
    {
        ++configCalls;
        return true;
    }
    // Exposes the protected RecalcDrawingRect to the scroll test.
    void Recalc(CRect& rect) { RecalcDrawingRect(rect); }
    int configCalls = 0;

protected:
    bool ProcessCode() override { return true; }
};

// Runs step on the GUI thread every few milliseconds (inside any modal
// loop) until it returns true.
class CStepWindow : public CWnd {
public:
    std::function<bool()> step;
    // Creates a hidden window (no WS_VISIBLE) with a 5 ms timer, id 1. It returns false if either
    // step fails.
    bool Open()
    {
        if (!CreateEx(0, nullptr, "PropsDriver", WS_OVERLAPPEDWINDOW, CRect(0, 0, 20, 20), nullptr, 0))
            return false;
        return SetTimer(1, 5, nullptr) != 0;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Timer messages are dispatched by whatever message loop is running, including a modal
        // dialog's, so step can drive a dialog that blocks its caller. Once step returns true the
        // timer is killed, so it acts only once.
        if (message == WM_TIMER && step && step())
            KillTimer(1);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

std::string ItemText(CWnd* dlg, int id)
{
    CString text;
    dlg->GetDlgItemText(id, text);
    return std::string((LPCTSTR)text);
}

struct SSeen {
    bool found = false;
    std::string id, name, inputs, outputs, description;
    bool configEnabled = false;
    // Stays -1 if the dialog was never found and Config was never pressed.
    int configAfterButton = -1;
    bool openAfterConfig = false;
};

enum class ECloseBy { EscapeKey, CloseBox };

// Shows node's dialog modally and, once it is up, records it, presses
// Config, then closes it the way asked: Escape pressed on the focused OK
// button (a Qt key event, as a person's), or the close box.
SSeen DriveDialog(CPropsNode& node, ECloseBy closeBy)
{
    SSeen seen;
    CStepWindow driver;
    driver.step = [&]() {
        // Finds the dialog by caption. Returning false until it appears keeps the timer polling.
        CWnd* dlg = CWnd::FromHandle(::FindWindow(nullptr, "Processor Properties"));
        if (dlg == nullptr)
            return false;
        typedef CQnCadProcessorPropertiesDlg P;
        seen.found = true;
        seen.id = ItemText(dlg, P::IDC_PROC_ID);
        seen.name = ItemText(dlg, P::IDC_PROC_NAME);
        seen.inputs = ItemText(dlg, P::IDC_PROC_INPUTS);
        seen.outputs = ItemText(dlg, P::IDC_PROC_OUTPUTS);
        seen.description = ItemText(dlg, P::IDC_PROC_DESCRIPTION);
        CWnd* config = dlg->GetDlgItem(P::IDC_PROC_CONFIG);
        seen.configEnabled = config->IsWindowEnabled() != FALSE;
        // SendMessage delivers BN_CLICKED synchronously and regardless of the button's enabled
        // state, so configCalls can be read straight after it, even for a node without a config
        // dialog.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(P::IDC_PROC_CONFIG, BN_CLICKED),
                         reinterpret_cast<LPARAM>(config->GetSafeHwnd()));
        seen.configAfterButton = node.configCalls;
        // Checks the dialog both still exists and is visible after Config.
        seen.openAfterConfig = ::IsWindow(dlg->GetSafeHwnd()) == 1 && dlg->IsWindowVisible();
        if (closeBy == ECloseBy::CloseBox) {
            dlg->SendMessage(WM_CLOSE);
        } else {
            // The Escape press and release go to the Qt widget behind the OK item, so they travel
            // the same path as a real key stroke.
            QWidget* ok = qntest::QtOf(dlg->GetDlgItem(IDOK));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(ok, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(ok, &release);
        }
        return true;
    };
    // Without the driver nothing would close the modal dialog, so the function returns with found
    // false and the test fails instead of hanging.
    if (!driver.Open())
        return seen;
    // Blocks until the driver's step closes the dialog.
    node.ShowPropertiesDialog();
    driver.DestroyWindow();
    return seen;
}

TEST(CadProps, DialogShowsNodeConfigKeepsItOpenEscapeAndCloseBoxClose)
{
    const struct {
        bool hasConfig;
        ECloseBy closeBy;
    } cases[] = {{true, ECloseBy::EscapeKey}, {false, ECloseBy::EscapeKey}, {true, ECloseBy::CloseBox}};
    for (const auto& c : cases) {
        CPropsNode node(c.hasConfig);
        node.IdNumber() = 2007;
        const SSeen seen = DriveDialog(node, c.closeBy);
        ASSERT_TRUE(seen.found) << c.hasConfig;
        EXPECT_EQ(seen.id, "2007");
        EXPECT_EQ(seen.name, "PropsNode");
        EXPECT_EQ(seen.inputs, "3");
        EXPECT_EQ(seen.outputs, "1");
        EXPECT_EQ(seen.description, "Turns frames upside down");
        EXPECT_EQ(seen.configEnabled, c.hasConfig);
        // The count is 1 even when Config is disabled, because the click is sent as a message.
        EXPECT_EQ(seen.configAfterButton, 1);
        EXPECT_TRUE(seen.openAfterConfig) << "Config leaves the dialog open";
        EXPECT_EQ(::FindWindow(nullptr, "Processor Properties"), nullptr) << "closed";
        EXPECT_EQ(node.configCalls, 1) << "closing opens no configuration";
        EXPECT_EQ(node.IdNumber(), 2007) << "the dialog writes nothing back";
        EXPECT_STREQ((LPCTSTR)node.Name(), "PropsNode");
    }
}

TEST(CadProps, TemplateIsTheNodePropertiesDialog)
{
    const QN_DLGTEMPLATE* t = QnFindDialog(QnResourceModule("qncore"), CQnCadProcessorPropertiesDlg::IDD);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "Processor Properties");
    // cx and cy are the template's own dimensions, in dialog units.
    EXPECT_EQ(t->cx, 225);
    EXPECT_EQ(t->cy, 144);
    EXPECT_STREQ(t->font, "MS Sans Serif");
    EXPECT_EQ(t->pointSize, 8);
    std::string texts;
    for (int i = 0; i < t->count; ++i)
        if (t->items[i].text[0] != '\0')
            texts += std::string(t->items[i].text) + "|";
    EXPECT_EQ(texts, "ID :: |Name::|No. Input Pins ::|No. Output Pins ::|Description ::|OK|Config|");
}

// The description field holds the longest built-in description without
// scrolling, laid out in the dialog's font at the field's width, and the
// buttons stay below it.
TEST(CadProps, DescriptionFieldHoldsTheLongestBuiltInDescription)
{
    CQnCadProcessorRoster roster;
    CStringArray keys;
    CString buildIn("BuildInIpClass");
    roster.GetIpNameByDllName(buildIn, keys);
    ASSERT_GT(keys.GetSize(), 0);
    CString longest;
    for (INT_PTR i = 0; i < keys.GetSize(); ++i) {
        // A class that cannot be made here (it needs outside functions)
        // shows no dialog either.
        CQnCadProcessor* node = roster.GetNewIpClass(keys[i], buildIn);
        if (!node)
            continue;
        if (node->GetDescription().GetLength() > longest.GetLength())
            longest = node->GetDescription();
        roster.FreeIpClass(node, buildIn);
    }
    CPropsNode host(false);
    CQnCadProcessorPropertiesDlg dlg(&host, nullptr);
    // Created modeless, so the field can be measured without a message loop.
    ASSERT_TRUE(dlg.Create(CQnCadProcessorPropertiesDlg::IDD, nullptr));
    CWnd* field = dlg.GetDlgItem(CQnCadProcessorPropertiesDlg::IDC_PROC_DESCRIPTION);
    ASSERT_NE(field, nullptr);
    // All three style bits must be set, not just any one of them.
    EXPECT_EQ(field->GetStyle() & (ES_MULTILINE | ES_READONLY | WS_VSCROLL),
              static_cast<DWORD>(ES_MULTILINE | ES_READONLY | WS_VSCROLL));
    CRect box;
    field->GetWindowRect(&box);
    CClientDC dc(&dlg);
    // The template's font: 8-point "MS Sans Serif".
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(80, "MS Sans Serif"));
    CFont* old = dc.SelectObject(&font);
    // The field's frame, margins and scroll bar take about 24 pixels.
    CRect laid(0, 0, box.Width() - 24, 0);
    dc.DrawText(longest, &laid, DT_CALCRECT | DT_WORDBREAK);
    dc.SelectObject(old);
    // The 8 extra pixels leave room above and below the text.
    EXPECT_LE(laid.Height() + 8, box.Height()) << static_cast<LPCTSTR>(longest);
    for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(CQnCadProcessorPropertiesDlg::IDC_PROC_CONFIG)}) {
        CRect button;
        dlg.GetDlgItem(id)->GetWindowRect(&button);
        // Screen coordinates are used for both the buttons and the field, so the two can be
        // compared directly.
        EXPECT_GE(button.top, box.bottom);
    }
    dlg.DestroyWindow();
}

class CTestScrollView : public CScrollView {
protected:
    // Empty because nothing is drawn; the view only supplies a scroll position.
    void OnDraw(CDC*) override {}
};

TEST(CadProps, DrawingRectSubtractsScrollPosition)
{
    CPropsNode node(false);
    CRect unchanged(30, 40, 10, 20);
    // With no view window the rectangle is left as given, even though it is inverted.
    node.Recalc(unchanged);
    EXPECT_EQ(unchanged, CRect(30, 40, 10, 20)) << "no view window: left alone";

    CWnd plain;
    ASSERT_TRUE(plain.CreateEx(0, nullptr, "Plain", WS_OVERLAPPEDWINDOW, CRect(0, 0, 40, 30), nullptr, 0));
    node.SetViewWnd(&plain);
    CRect flipped(30, 40, 10, 20);
    node.Recalc(flipped);
    // A plain window only normalizes the rectangle, swapping sides so that left < right and top <
    // bottom.
    EXPECT_EQ(flipped, CRect(10, 20, 30, 40));
    plain.DestroyWindow();

    CTestScrollView* view = new CTestScrollView;
    ASSERT_TRUE(view->CreateEx(0, nullptr, "Canvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 40, 30), nullptr, 0));
    view->SetScrollSizes(MM_TEXT, CSize(400, 300));
    view->ScrollToPosition(CPoint(15, 25));
    ASSERT_EQ(view->GetScrollPosition(), CPoint(15, 25));
    node.SetViewWnd(view);
    CRect rect(130, 140, 100, 120);
    node.Recalc(rect);
    // Normalized (100,120,130,140) minus the scroll position (15,25) gives (85,95,115,115).
    EXPECT_EQ(rect, CRect(85, 95, 115, 115));
    // Detached before destroying the view, so the node does not keep a pointer to a destroyed
    // window. A CView deletes itself after its window is destroyed, so there is no delete here.
    node.SetViewWnd(nullptr);
    view->DestroyWindow();
}

} // namespace
