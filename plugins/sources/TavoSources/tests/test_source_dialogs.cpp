// The source nodes' settings dialogs as the nodes run them: a person types
// into the dialog, presses a button, and the node holds what was typed (OK)
// or what it had (Cancel, or an emptied path). Driven headless through the
// dialogs' own controls.
#include "QnCadAviFileReader.h"
#include "QnCadDirectShowSource.h"
#include "QnCadGif89FileReader.h"
#include "QnCadImageFileReader.h"
#include "QnCadMpegFileReader.h"
#include "QnCadScreenCapture.h"
#include "QnImageFileGraberConfigDlg.h"
#include "support/dialog_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Module name and template ids that TemplateControlId uses to find the edit controls of the path
// and rectangle dialogs.
const char kCommonDialogs[] = "qncommondlg";
const UINT kGetFilePathTemplate = 5013;
const UINT kRectTemplate = 5005;

// Drives the dialog captioned `caption`: `answer` types into it and presses
// a button. With `crop`, the answer only starts the nested crop dialog
// ("SetRect"), and `crop` answers that one and ends the outer dialog.
bool Drive(const char* caption, const std::function<void(CWnd*)>& answer, const std::function<void()>& modal,
           const std::function<void(CWnd*, CWnd*)>& crop = nullptr)
{
    CDialogDriver driver;
    bool answered = false;
    // The step returns false while the awaited window is absent. Without crop it answers once and
    // returns true; with crop it returns false after answering, then waits for both windows.
    return driver.Run(
        [&] {
            CWnd* dlg = FindCaptioned(caption);
            if (answered) {
                CWnd* rect = FindCaptioned("SetRect");
                if (rect == nullptr || dlg == nullptr)
                    return false;
                crop(dlg, rect);
                return true;
            }
            if (dlg == nullptr)
                return false;
            answer(dlg);
            answered = true;
            // An empty std::function converts to false, so without crop the step is complete after
            // answering.
            return !crop;
        },
        modal);
}

// The path dialog ends only with OK ("Apply" applies and stays open).
void TypePath(CWnd* dlg, const char* text)
{
    // The edit control is found by its class within the path dialog's template.
    dlg->SetDlgItemText(TemplateControlId(kCommonDialogs, kGetFilePathTemplate, "Edit"), text);
    PressButton(dlg, IDOK);
}

void TypeRect(CWnd* dlg, int l, int t, int r, int b, int button)
{
    // The four edit controls, in order, take left, top, right and bottom.
    const int values[] = {l, t, r, b};
    for (int i = 0; i < 4; ++i)
        dlg->SetDlgItemText(TemplateControlId(kCommonDialogs, kRectTemplate, "Edit", i),
                            std::to_string(values[i]).c_str());
    PressButton(dlg, button);
}

TEST(SourceNodeDialogs, PathDialogsReplaceThePathOnlyWithOneTyped)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CQnCadMovieFileReader>()> make;
        const char* caption;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"GIF: OK takes the typed path", [] { return std::make_unique<CQnCadGif89FileReader>(); },
         "GIF89 file path", "/tmp/new.gif", "/tmp/new.gif"},
        {"GIF: an emptied path keeps the old one", [] { return std::make_unique<CQnCadGif89FileReader>(); },
         "GIF89 file path", "", "old"},
        {"MPEG: OK takes the typed path", [] { return std::make_unique<CQnCadMpegFileReader>(); },
         "Mpeg file path", "/tmp/a b.mpg", "/tmp/a b.mpg"},
        {"MPEG: an emptied path keeps the old one", [] { return std::make_unique<CQnCadMpegFileReader>(); },
         "Mpeg file path", "", "old"},
        {"AVI: OK takes the typed path", [] { return std::make_unique<CQnCadAviFileReader>(); },
         "Avi file path", "clip.avi", "clip.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CQnCadMovieFileReader> node = c.make();
        // A preset "old" shows whether the path was left unchanged.
        node->FilePath() = "old";
        ASSERT_TRUE(Drive(c.caption, [&](CWnd* dlg) { TypePath(dlg, c.typed); },
                          [&] { EXPECT_TRUE(node->ConfigSelf()); }));
        EXPECT_EQ(std::string(node->FilePath()), c.expected);
    }

    // The movie source is no movie-reader node: its own path field.
    CQnCadDirectShowSource source;
    source.FilePath() = "old.mpg";
    ASSERT_TRUE(Drive("Mpeg File", [](CWnd* dlg) { TypePath(dlg, "/tmp/movie.mpg"); },
                      [&] { EXPECT_TRUE(source.ConfigSelf()); }));
    EXPECT_EQ(std::string(source.FilePath()), "/tmp/movie.mpg");

    // Its file dialog offers every movie type the layer plays, and every file.
    CQnCommonDialogScript files({QnCommonDialogAnswer::Cancel()});
    ASSERT_TRUE(Drive("Mpeg File", [](CWnd* dlg) {
        // Clicking ">>" opens the file dialog, which the script cancels. OK then ends the path
        // dialog.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(1061, BN_CLICKED), 0); // ">>"
        PressButton(dlg, IDOK);
    }, [&] { EXPECT_TRUE(source.ConfigSelf()); }));
    ASSERT_EQ(files.Records().size(), 1u);
    const std::string filter = files.Records()[0].filter;
    // The first segment of the filter, before the first '|', lists the movie patterns.
    const std::string all = filter.substr(0, filter.find('|'));
    for (const char* type : {"*.mp*g", "*.mp4", "*.mkv", "*.webm", "*.avi", "*.mov"})
        EXPECT_NE(all.find(type), std::string::npos) << type << " is not among the movie files: " << filter;
    EXPECT_NE(filter.find("|All Files (*.*)|*.*||"), std::string::npos) << filter;
}

TEST(SourceNodeDialogs, ScreenRectangleTakenOnOkOnly)
{
    CQnCadScreenCapture node;
    ASSERT_TRUE(Drive("SetRect", [](CWnd* dlg) {
        // Edit 2 holds the right edge, so the dialog must open on the node's rectangle, whose
        // right edge is 200.
        EXPECT_EQ(DialogItemText(dlg, TemplateControlId(kCommonDialogs, kRectTemplate, "Edit", 2)), "200")
            << "the dialog opens on the node's rectangle";
        TypeRect(dlg, 5, 6, 105, 86, IDOK);
    }, [&] { EXPECT_TRUE(node.ConfigSelf()); }));
    EXPECT_EQ(node.CaptureRect(), CRect(5, 6, 105, 86));

    // A Cancel must leave the rectangle set by the OK above.
    ASSERT_TRUE(Drive("SetRect", [](CWnd* dlg) { TypeRect(dlg, 1, 2, 3, 4, IDCANCEL); },
                      [&] { EXPECT_TRUE(node.ConfigSelf()); }));
    EXPECT_EQ(node.CaptureRect(), CRect(5, 6, 105, 86));
}

TEST(SourceNodeDialogs, ImageListOptionsTakenOnDoneAndKeptOnCancel)
{
    using Dlg = CQnImageFileGraberConfigDlg;
    CQnCadImageFileReader node;
    node.m_fileList.Add("a.bmp");
    node.m_fileList.Add("b.jpg");

    std::string shownWidth;
    bool loopShown = false;
    ASSERT_TRUE(Drive(
        "ImageFileGraber.Config",
        [&](CWnd* dlg) {
            // The shown values are read before anything is changed.
            shownWidth = std::string(DialogItemText(dlg, Dlg::IDC_RESIZE_WIDTH));
            loopShown = dlg->IsDlgButtonChecked(Dlg::IDC_LOOP) == BST_CHECKED;
            dlg->CheckDlgButton(Dlg::IDC_CONVERT_24, BST_CHECKED);
            dlg->CheckDlgButton(Dlg::IDC_LOOP, BST_UNCHECKED);
            dlg->CheckDlgButton(Dlg::IDC_RESIZE, BST_CHECKED);
            dlg->CheckDlgButton(Dlg::IDC_RANDOM, BST_CHECKED);
            dlg->SetDlgItemText(Dlg::IDC_RESIZE_WIDTH, "320");
            dlg->SetDlgItemText(Dlg::IDC_RESIZE_HEIGHT, "240");
            auto* list = static_cast<CListBox*>(dlg->GetDlgItem(Dlg::IDC_FILE_LIST));
            list->SetCurSel(0);
            // Deletes the selected first entry "a.bmp", leaving only "b.jpg".
            PressButton(dlg, Dlg::IDC_DELETE);
            // The crop dialog is nested: posted, so it runs in this dialog's
            // loop, where the driver answers it.
            dlg->PostMessage(WM_COMMAND, MAKEWPARAM(Dlg::IDC_CROP, BN_CLICKED), 0);
        },
        [&] { EXPECT_TRUE(node.ConfigSelf()); },
        [](CWnd* dlg, CWnd* rect) {
            TypeRect(rect, 10, 20, 60, 50, IDOK);
            // Posting Done ends the outer dialog once the crop dialog has been answered.
            dlg->PostMessage(WM_COMMAND, MAKEWPARAM(Dlg::IDC_DONE, BN_CLICKED), 0);
        }));
    // The node's width is 256 before the dialog opens, and its loop option is on.
    EXPECT_EQ(shownWidth, "256") << "the dialog opens on the node's values";
    EXPECT_TRUE(loopShown);
    EXPECT_TRUE(node.m_bConvertTo24Bits);
    EXPECT_FALSE(node.m_bLoop);
    EXPECT_TRUE(node.m_bResize);
    EXPECT_EQ(node.m_nRandomOrder, 1);
    EXPECT_EQ(node.m_nResizeWidth, 320);
    EXPECT_EQ(node.m_nResizeHeight, 240);
    EXPECT_EQ(node.m_rectCrop, CRect(10, 20, 60, 50));
    ASSERT_EQ(node.m_fileList.GetSize(), 1);
    EXPECT_EQ(std::string(node.m_fileList[0]), "b.jpg");

    // Cancel: the options typed are dropped, the node keeps its own.
    ASSERT_TRUE(Drive("ImageFileGraber.Config", [](CWnd* dlg) {
        dlg->CheckDlgButton(Dlg::IDC_CONVERT_24, BST_UNCHECKED);
        dlg->CheckDlgButton(Dlg::IDC_RANDOM, BST_UNCHECKED);
        dlg->SetDlgItemText(Dlg::IDC_RESIZE_WIDTH, "17");
        PressButton(dlg, IDCANCEL);
    }, [&] { EXPECT_TRUE(node.ConfigSelf()); }));
    // The values match those taken on Done above, so Cancel wrote nothing back.
    EXPECT_TRUE(node.m_bConvertTo24Bits);
    EXPECT_EQ(node.m_nRandomOrder, 1);
    EXPECT_EQ(node.m_nResizeWidth, 320);
    EXPECT_EQ(node.m_rectCrop, CRect(10, 20, 60, 50));
    ASSERT_EQ(node.m_fileList.GetSize(), 1);
}

} // namespace
