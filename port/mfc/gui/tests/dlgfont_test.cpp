// Dialog text must fit the rectangles templates give: the font a template
// names is mapped to a face and size whose text fits dialog units the way
// the templates were laid out for.
#include "../src/controls/ctlimpl.h"
#include "../src/dlgtemplate.h"
#include "../src/fonts.h"
#include "pump.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FaceCase {
    const char* face;
    int points;
    LONG height;      // lfHeight of the dialog font
    const char* file; // Liberation file it resolves to
};

TEST(DialogFontTest, TemplateFaceAndPointsMapToALiberationFaceAtTheEmHeight)
{
    const FaceCase cases[] = {
        {"MS Shell Dlg", 8, -11, "LiberationSans-Regular.ttf"},
        {"MS Sans Serif", 8, -11, "LiberationSans-Regular.ttf"},
        {"Tahoma", 9, -12, "LiberationSans-Regular.ttf"},
        {"Courier New", 10, -13, "LiberationMono-Regular.ttf"},
        {"Times New Roman", 12, -16, "LiberationSerif-Regular.ttf"},
        {nullptr, 0, -11, "LiberationSans-Regular.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face ? c.face : "(none)") + " " + std::to_string(c.points));
        const LOGFONT lf = qn::gdi::DialogLogFont(c.face, c.points);
        EXPECT_EQ(lf.lfHeight, c.height);
        const auto font = qn::gdi::RealFont::Get(lf);
        EXPECT_EQ(font->PixelsPerEm(), -c.height);
        const std::string file = font->File();
        EXPECT_EQ(file.substr(file.rfind('/') + 1), c.file);
    }
}

// The base units a dialog font gives as the original computes them (the
// width of the 52 letters over 26, plus one, halved; the cell height) must
// be the fixed ones the layout uses, or text and rectangles drift apart.
TEST(DialogFontTest, TheEightPointDialogFontHasTheFixedBaseUnits)
{
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const LOGFONT lf = qn::gdi::DialogLogFont("MS Shell Dlg", 8);
    const auto real = qn::gdi::RealFont::Get(lf);
    EXPECT_EQ((real->TextWidth(letters, 52) / 26 + 1) / 2, QN_DLU_BASE_X);
    EXPECT_LE(real->Metrics().tmHeight, QN_DLU_BASE_Y);

    CDialog probe;
    static const QN_DLGITEM item{"Static", "x", 1, 0, 0, 10, 8, SS_LEFT, nullptr};
    static const QN_DLGTEMPLATE t{1, "Probe", WS_POPUP, 0, 0, 20, 10, "MS Shell Dlg", 8, 0, &item, 1};
    ASSERT_TRUE(probe.CreateIndirect(&t, nullptr));
    const QFontMetrics qt(qn::gui::ControlOf(probe.GetDlgItem(1)->GetSafeHwnd())->Widget()->font());
    EXPECT_EQ((qt.horizontalAdvance(QString::fromLatin1(letters)) / 26 + 1) / 2, QN_DLU_BASE_X);
    EXPECT_LE(qt.height(), QN_DLU_BASE_Y);
    probe.DestroyWindow();
}

// Controls as the system's templates give them: the text at the template's
// size (dialog units), one per row.
const QN_DLGITEM kFitItems[] = {
    {"Static", "Channel ::", 101, 7, 4, 40, 8, SS_LEFT, nullptr},
    {"Static", "Green", 102, 7, 16, 25, 8, SS_LEFT, nullptr},
    {"Static", "No. Output Pins ::", 103, 7, 28, 62, 8, SS_LEFT, nullptr},
    {"Static", "Number of Output Classes::", 104, 7, 40, 122, 8, SS_LEFT, nullptr},
    {"Static", "A graph editor for live image-processing pipelines", 105, 7, 52, 180, 8, SS_LEFT, nullptr},
    {"Static", "Copyright (C) Revovu-ridovozar. All rights reserved.", 106, 7, 64, 200, 9, SS_LEFT, nullptr},
    {"Static", "This program is protected by copyright law; do not copy it without permission.", 107, 7, 76,
     200, 18, SS_LEFT, nullptr},
    {"Static", "times when Q\nis full", 108, 7, 98, 65, 22, SS_LEFT, nullptr},
    {"Static", "support@quillon.example.org", 109, 7, 124, 140, 9, SS_CENTER, nullptr},
    {"Button", "Color Chooser", 110, 7, 136, 70, 14, BS_PUSHBUTTON, nullptr},
    {"Button", "Cancel", 111, 7, 154, 33, 14, BS_PUSHBUTTON, nullptr},
    {"Button", "Erase Memory", 112, 7, 172, 95, 14, BS_PUSHBUTTON, nullptr},
    {"Button", "SetEmpty", 113, 7, 190, 50, 14, BS_DEFPUSHBUTTON, nullptr},
    {"Button", "Wait Unlimit", 114, 7, 208, 80, 10, BS_AUTOCHECKBOX, nullptr},
    {"Button", "wait no limite", 115, 7, 222, 70, 10, BS_AUTOCHECKBOX, nullptr},
    {"Button", "Export Mem To File", 116, 7, 236, 95, 10, BS_AUTOCHECKBOX, nullptr},
    {"Button", "Recall", 117, 7, 250, 60, 10, BS_AUTORADIOBUTTON, nullptr},
    {"Edit", "255", 118, 7, 264, 30, 12, WS_BORDER | ES_NUMBER, nullptr},
    {"Edit", "65535", 119, 7, 280, 40, 12, WS_BORDER | ES_NUMBER, nullptr},
};
const QN_DLGTEMPLATE kFitDialog{1, "Fit", WS_POPUP | WS_CAPTION, 0, 0, 220, 300, "MS Shell Dlg", 8, 0, kFitItems,
                                QN_COUNTOF(kFitItems)};

// Where a control's widget lays out its text: the part of the widget the
// style leaves for it.
QRect TextArea(QWidget* w)
{
    QStyle* style = w->style();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        if (qobject_cast<QCheckBox*>(w))
            return style->subElementRect(QStyle::SE_CheckBoxContents, &opt, w);
        if (qobject_cast<QRadioButton*>(w))
            return style->subElementRect(QStyle::SE_RadioButtonContents, &opt, w);
        if (auto* p = qobject_cast<QPushButton*>(w); p && p->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        return style->subElementRect(QStyle::SE_PushButtonContents, &opt, w);
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QMargins m = e->textMargins();
        // QLineEdit keeps a further 2 pixels each side of the text.
        return style->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(m).adjusted(2, 0, -2, 0);
    }
    return w->contentsRect();
}

TEST(DialogFontTest, TemplateTextsFitTheirControls)
{
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&kFitDialog, nullptr));
    dlg.ShowWindow(SW_SHOW);
    PumpUntil([] { return true; }, 0);
    for (const QN_DLGITEM& it : kFitItems) {
        SCOPED_TRACE(it.text);
        CWnd* ctl = dlg.GetDlgItem(it.id);
        ASSERT_NE(ctl, nullptr);
        QWidget* w = qn::gui::ControlOf(ctl->GetSafeHwnd())->Widget();
        const QFontInfo info(w->font());
        EXPECT_EQ(info.family().toStdString(), "Liberation Sans");
        EXPECT_EQ(info.pixelSize(), 11);

        const QRect area = TextArea(w);
        const QFontMetrics fm(w->font());
        const QString text = QString::fromLatin1(it.text);
        if (qobject_cast<QLabel*>(w)) {
            // Statics wrap at words: the text as laid out must stay inside
            // the control, no word cut, no line below its bottom.
            const QRect laid = fm.boundingRect(QRect(0, 0, area.width(), 10000), Qt::TextWordWrap, text);
            EXPECT_LE(laid.width(), area.width());
            EXPECT_LE(laid.height(), area.height());
        } else {
            EXPECT_LE(fm.horizontalAdvance(text), area.width()) << "area " << area.width();
            EXPECT_LE(fm.height(), area.height()) << "area " << area.height();
        }
    }
    dlg.DestroyWindow();
}

// The progress monitor's 70 x 26 centred info static with the texts the
// system shows there: each wraps at words and stays inside; statics that
// never wrap keep one line.
TEST(DialogFontTest, StaticsWrapAtWordsWhateverTheirAlignment)
{
    struct Row {
        const char* text;
        DWORD style;
        bool wraps;
    };
    const Row rows[] = {
        {"Waiting for ThreadArray to stop", SS_CENTER, true},
        {"Waiting for threads to stop", SS_CENTER, true},
        {"Scanning\nfor\nQnCadProcessorDLL", SS_CENTER, true},
        {"Waiting for threads to stop", SS_LEFT, true},
        {"Waiting for threads to stop", SS_RIGHT, true},
        {"Waiting for threads to stop", SS_LEFTNOWORDWRAP, false},
        {"Waiting for threads to stop", SS_SIMPLE, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const QN_DLGITEM item{"Static", r.text, 101, 5, 5, 70, 26, r.style, nullptr};
        const QN_DLGTEMPLATE tmpl{1, "Monitor", WS_POPUP | WS_CAPTION, 0, 0, 80, 40, "MS Shell Dlg", 8, 0, &item, 1};
        CDialog dlg;
        ASSERT_TRUE(dlg.CreateIndirect(&tmpl, nullptr));
        auto* label = qobject_cast<QLabel*>(qn::gui::ControlOf(dlg.GetDlgItem(101)->GetSafeHwnd())->Widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->wordWrap(), r.wraps);
        if (r.wraps) {
            const QRect area = label->contentsRect();
            const QRect laid = QFontMetrics(label->font())
                                   .boundingRect(QRect(0, 0, area.width(), 10000), Qt::TextWordWrap,
                                                 QString::fromLatin1(r.text));
            EXPECT_LE(laid.width(), area.width());
            EXPECT_LE(laid.height(), area.height());
        }
        dlg.DestroyWindow();
    }
}

// Controls a dialog bar makes from its template get the template's font
// too, not only dialogs'.
TEST(DialogFontTest, TemplateControlsOnAnyWindowTakeTheTemplateFont)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Bar host", WS_POPUP, CRect(0, 0, 300, 60), nullptr, 0));
    std::vector<std::unique_ptr<CWnd>> controls;
    static const QN_DLGITEM item{"Static", "Channel ::", 7, 4, 4, 40, 8, SS_LEFT, nullptr};
    static const QN_DLGTEMPLATE bar{2, "", WS_CHILD, 0, 0, 200, 20, "MS Sans Serif", 8, 0, &item, 1};
    qn::gui::CreateTemplateControls(&host, &bar, controls);
    ASSERT_EQ(controls.size(), 1u);
    const QFontInfo info(qn::gui::ControlOf(controls[0]->GetSafeHwnd())->Widget()->font());
    EXPECT_EQ(info.family().toStdString(), "Liberation Sans");
    EXPECT_EQ(info.pixelSize(), 11);
    controls.clear();
    host.DestroyWindow();
}

} // namespace
