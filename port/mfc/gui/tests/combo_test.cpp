// Combo boxes from dialog templates: the template's height covers the box
// and its dropped list, the window is the closed box alone. Offscreen
// platform, driven with QtTest input.
#include "pump.h"
#include "qt_widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QRect>
#include <QString>
#include <QComboBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}

namespace {

#define IDD_LEVEL 6001
#define IDD_SHAPES 6002
#define IDC_CHANNEL 6101
#define IDC_LEVELBAR 6102
#define IDC_SHORT 6201
#define IDC_BELOW 6202
#define IDC_TALL 6203
#define IDC_SIMPLE 6204

const char kThirtyItems[] = "i00\ni01\ni02\ni03\ni04\ni05\ni06\ni07\ni08\ni09\ni10\ni11\ni12\ni13\ni14\n"
                            "i15\ni16\ni17\ni18\ni19\ni20\ni21\ni22\ni23\ni24\ni25\ni26\ni27\ni28\ni29";

// The channel combo of an RGB level dialog: 50 units for box and list,
// a trackbar 18 units below the box's top.
const QN_DLGITEM kLevelItems[] = {
    {"Static", "Channel ::", IDC_STATIC, 7, 9, 40, 8, SS_LEFT, nullptr},
    {"ComboBox", "", IDC_CHANNEL, 50, 7, 60, 50, CBS_DROPDOWNLIST | WS_TABSTOP, "Red\nGreen\nBlue"},
    {"msctls_trackbar32", "", IDC_LEVELBAR, 7, 25, 150, 15, TBS_HORZ | WS_TABSTOP, nullptr},
};

// A 14-unit combo sized for the closed box alone with an edit right below,
// a tall editable one, and a simple one.
const QN_DLGITEM kShapeItems[] = {
    {"ComboBox", "", IDC_SHORT, 7, 7, 60, 14, CBS_DROPDOWNLIST | WS_TABSTOP, kThirtyItems},
    {"Edit", "", IDC_BELOW, 7, 24, 60, 12, WS_BORDER | WS_TABSTOP, nullptr},
    {"ComboBox", "", IDC_TALL, 80, 7, 60, 150, CBS_DROPDOWN | WS_TABSTOP, kThirtyItems},
    {"ComboBox", "", IDC_SIMPLE, 150, 7, 60, 40, CBS_SIMPLE | WS_TABSTOP, "x\ny"},
};

const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_LEVEL, "Level", WS_POPUP | WS_CAPTION, 0, 0, 165, 45, "MS Shell Dlg", 8, 0, kLevelItems,
     QN_COUNTOF(kLevelItems)},
    {IDD_SHAPES, "Shapes", WS_POPUP | WS_CAPTION, 0, 0, 220, 170, "MS Shell Dlg", 8, 0, kShapeItems,
     QN_COUNTOF(kShapeItems)},
};

const QN_RESOURCES kComboResources = {"combotests", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kComboResources);

class ComboDialog : public CDialog {
public:
    explicit ComboDialog(UINT id) : CDialog(id) {}
    int selChanges = 0;
    void OnSelChange() { ++selChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ComboDialog, CDialog)
ON_CONTROL(CBN_SELCHANGE, IDC_CHANNEL, OnSelChange)
END_MESSAGE_MAP()

using qntest::QtOf;

QComboBox* ComboOf(CWnd* ctl) { return qobject_cast<QComboBox*>(QtOf(ctl)); }

// Dialog units to pixels, as the dialog places its controls.
CRect Dlu(const CDialog& dlg, int x, int y, int cx, int cy)
{
    CRect r(x, y, x + cx, y + cy);
    dlg.MapDialogRect(&r);
    return r;
}

// The offscreen platform says it cannot raise a popup or grab the keyboard
// for it each time a list opens; any other message still fails the test.
QtMessageHandler g_previous = nullptr;
void IgnorePopupNotes(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (msg == "This plugin does not support raise()" || msg == "This plugin does not support grabbing the keyboard")
        return;
    g_previous(type, context, msg);
}

class ComboTest : public testing::Test {
protected:
    void SetUp() override { g_previous = qInstallMessageHandler(IgnorePopupNotes); }
    void TearDown() override
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        PumpUntil([] { return true; }, 0);
        qInstallMessageHandler(g_previous);
    }

    ComboDialog& Open(UINT id)
    {
        dlg = std::make_unique<ComboDialog>(id);
        EXPECT_TRUE(dlg->Create(id));
        dlg->ShowWindow(SW_SHOW);
        PumpUntil([] { return true; }, 0);
        return *dlg;
    }

    // The control's window rectangle in the dialog's client coordinates.
    CRect RectOf(int id) const
    {
        CRect r;
        dlg->GetDlgItem(id)->GetWindowRect(&r);
        dlg->ScreenToClient(&r);
        return r;
    }

    // Whether the control is what is drawn (and clicked) at a point of the
    // dialog's client area.
    static bool ShownAt(QWidget* control, CPoint p)
    {
        QWidget* drawn = control->window()->childAt(QPoint(p.x, p.y));
        return drawn && (drawn == control || control->isAncestorOf(drawn));
    }

    // Opens the list and returns the number of rows it shows at once.
    static int ShownRows(QComboBox* combo)
    {
        combo->showPopup();
        EXPECT_TRUE(PumpUntil([combo] { return combo->view()->isVisible(); }));
        QAbstractItemView* view = combo->view();
        int rows = 0;
        for (int i = 0; i < combo->count(); ++i)
            if (view->viewport()->rect().contains(view->visualRect(combo->model()->index(i, 0))))
                ++rows;
        combo->hidePopup();
        PumpUntil([combo] { return !combo->view()->isVisible(); });
        return rows;
    }

    std::unique_ptr<ComboDialog> dlg;
};

TEST_F(ComboTest, ClosedBoxIsOneLineAndLeavesTheControlsBelowVisible)
{
    ComboDialog& d = Open(IDD_LEVEL);
    QComboBox* combo = ComboOf(d.GetDlgItem(IDC_CHANNEL));
    QWidget* bar = QtOf(d.GetDlgItem(IDC_LEVELBAR));
    ASSERT_TRUE(combo && bar);

    const CRect box = RectOf(IDC_CHANNEL);
    const CRect full = Dlu(d, 50, 7, 60, 50);
    EXPECT_EQ(box.TopLeft(), full.TopLeft());
    EXPECT_EQ(box.Width(), full.Width());
    EXPECT_EQ(box.Height(), combo->sizeHint().height()) << "one line of the combo's font";
    EXPECT_LT(box.Height(), full.Height() / 2);
    EXPECT_LE(box.bottom, RectOf(IDC_LEVELBAR).top);

    // The Qt box fills the window, and each control is what is drawn (and
    // clicked) at its own centre.
    EXPECT_EQ(combo->geometry(), QRect(0, 0, box.Width(), box.Height()));
    EXPECT_TRUE(ShownAt(combo, box.CenterPoint()));
    EXPECT_TRUE(ShownAt(bar, RectOf(IDC_LEVELBAR).CenterPoint()));
}

TEST_F(ComboTest, ListOpensBelowTheBoxAndSelects)
{
    ComboDialog& d = Open(IDD_LEVEL);
    auto* channel = dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_CHANNEL));
    QComboBox* combo = ComboOf(channel);
    ASSERT_TRUE(channel && combo);
    CRect before;
    channel->GetWindowRect(&before);

    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(PumpUntil([view] { return view->isVisible(); }));
    const QPoint listTop = view->mapToGlobal(QPoint(0, 0));
    EXPECT_GE(listTop.y(), combo->mapToGlobal(QPoint(0, combo->height())).y() - 1) << "a list below the box";
    const QRect blue = view->visualRect(combo->model()->index(2, 0));
    ASSERT_TRUE(view->viewport()->rect().contains(blue)) << "all three items shown";

    // The list takes a release as a choice only after the pointer moved in
    // it, and Qt drops a move to where the pointer already is (the last
    // run's click left it there): move through another point first.
    QTest::mouseMove(view->viewport(), blue.topLeft() + QPoint(1, 1));
    QTest::mouseMove(view->viewport(), blue.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, blue.center());
    ASSERT_TRUE(PumpUntil([view] { return !view->isVisible(); }));
    EXPECT_EQ(channel->GetCurSel(), 2);
    EXPECT_EQ(d.selChanges, 1);
    CString text;
    channel->GetWindowText(text);
    EXPECT_EQ(text, CString("Blue"));
    CRect after;
    channel->GetWindowRect(&after);
    EXPECT_EQ(after, before);
}

TEST_F(ComboTest, TemplateHeightBelowTheBoxSizesTheList)
{
    ComboDialog& d = Open(IDD_SHAPES);
    QComboBox* shortCombo = ComboOf(d.GetDlgItem(IDC_SHORT));
    QComboBox* tall = ComboOf(d.GetDlgItem(IDC_TALL));
    ASSERT_TRUE(shortCombo && tall);

    // Sized for the closed box: a usable box, the edit below stays clear,
    // and a short list still opens.
    const CRect shortBox = RectOf(IDC_SHORT);
    EXPECT_EQ(shortBox.Height(), shortCombo->sizeHint().height());
    EXPECT_LE(shortBox.bottom, RectOf(IDC_BELOW).top);
    EXPECT_EQ(ShownRows(shortCombo), 5);

    // An editable box too is one line; its list takes the rest of the
    // template's height in whole rows.
    const CRect tallBox = RectOf(IDC_TALL);
    EXPECT_EQ(tallBox.Height(), tall->sizeHint().height());
    const int row = tall->view()->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    EXPECT_EQ(ShownRows(tall), (Dlu(d, 80, 7, 60, 150).Height() - tallBox.Height()) / row);
}

TEST_F(ComboTest, MovingTheWindowKeepsTheClosedBox)
{
    ComboDialog& d = Open(IDD_SHAPES);
    CWnd* tall = d.GetDlgItem(IDC_TALL);
    QComboBox* combo = ComboOf(tall);
    ASSERT_TRUE(combo);
    const int line = combo->sizeHint().height();
    const int row = combo->view()->sizeHintForRow(0);
    const int rows = ShownRows(combo);

    // GetWindowRect then MoveWindow with it: the same box, the same list.
    CRect r = RectOf(IDC_TALL);
    tall->MoveWindow(&r);
    EXPECT_EQ(RectOf(IDC_TALL), r);
    EXPECT_EQ(ShownRows(combo), rows);

    // A taller height is the list's; the width and place are the box's.
    tall->MoveWindow(r.left + 5, r.top + 3, r.Width() + 10, line + 8 * row);
    EXPECT_EQ(RectOf(IDC_TALL), CRect(r.left + 5, r.top + 3, r.right + 15, r.top + 3 + line));
    EXPECT_EQ(ShownRows(combo), 8);

    tall->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(RectOf(IDC_TALL), CRect(r.left, r.top, r.right + 10, r.top + line));
    EXPECT_EQ(ShownRows(combo), 8);

    // Moving the dialog carries its controls' screen rectangles along.
    CRect before, frame;
    tall->GetWindowRect(&before);
    d.GetWindowRect(&frame);
    d.MoveWindow(frame.left + 20, frame.top + 7, frame.Width(), frame.Height());
    CRect after;
    tall->GetWindowRect(&after);
    EXPECT_EQ(after, before + CPoint(20, 7));

    // A simple combo box keeps every height it is given.
    const CRect simple = RectOf(IDC_SIMPLE);
    EXPECT_EQ(simple, Dlu(d, 150, 7, 60, 40));
    d.GetDlgItem(IDC_SIMPLE)->MoveWindow(simple.left, simple.top, simple.Width(), 90);
    EXPECT_EQ(RectOf(IDC_SIMPLE).Height(), 90);
}

} // namespace
