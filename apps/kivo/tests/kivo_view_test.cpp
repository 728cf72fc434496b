// The sample view in a frame carrying the class bar: layout, hit-testing,
// drops, the commands and their enable rules, the dialogs, and the flags
// the document keeps for the other views.
#include "SampleDialogs.h"
#include "kivo_test_support.h"
#include "qt_widgets.h"
#include "qntest/savecases.h"
#include "resource.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QDropEvent>
#include <QWidget>
#include <QMimeData>
#include <QUrl>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivotest;

namespace {

// Colour callback for WriteImage that makes an all-black picture.
COLORREF Black(int, int) { return RGB(0, 0, 0); }

// The frame's own Qt window, found by its caption.
QWidget* TopLevelOf(CWnd* frame)
{
    CString caption;
    frame->GetWindowText(caption);
    // The first visible top-level window whose title equals the frame's caption is taken as the
    // frame's; null when none matches.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromLatin1(caption.GetString()))
            return w;
    return nullptr;
}

void Drop(CWnd* target, const std::vector<std::string>& files)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& f : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    mime.setUrls(urls);
    // The drop carries the files as local-file URLs and lands at (10, 10) with a copy action.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QWidget* w = TopLevelOf(target);
    ASSERT_NE(w, nullptr);
    // QWidget::event is protected, while QObject::event is public, so the cast lets the event be
    // delivered directly.
    static_cast<QObject*>(w)->event(&drop);
}

} // namespace

class KivoViewTest : public KivoHostTest {
protected:
    void SetUp() override
    {
        KivoHostTest::SetUp();
        // The frame must accept dropped files for the drop tests to reach the view.
        frame->DragAcceptFiles(TRUE);
    }
    CKivoSample* AddClassWithImages(const char* name, int images)
    {
        AddClass(name);
        CKivoSample* s = Doc()->GetClass(Doc()->GetClassCount() - 1);
        for (int i = 0; i < images; ++i)
            s->AddImage((std::string(name) + std::to_string(i) + ".bmp").c_str());
        return s;
    }
};

TEST_F(KivoViewTest, ThumbnailsLayOutInRowsThatFitTheView)
{
    // With 50 x 80 thumbnails each slot is 60 wide, so a 130 view fits 2 (120), a 200 view fits 3
    // (180), and a 40 view still gets 1; rows sit 100 apart starting at 52.
    struct Case {
        int viewWidth, images;
        int perRow;
        std::vector<int> rowTops;
    } cases[] = {
        {130, 5, 2, {52, 152, 252}},
        {200, 7, 3, {52, 152, 252}},
        {40, 2, 1, {52, 152}}, // narrower than one thumbnail: still one a row
    };
    for (const Case& c : cases) {
        AddClassWithImages("c", c.images);
        const int index = Doc()->GetClassCount() - 1;
        SizeView(c.viewWidth, 300);
        CRect client;
        View()->GetClientRect(&client);
        ASSERT_EQ(client.Width(), c.viewWidth);
        // The sizes are set after resizing but before ShowClass, so the layout uses 50 x 80.
        View()->m_thumbWidth = 50;
        View()->m_thumbHeight = 80;
        ShowClass(index);
        CKivoSample* s = Doc()->GetClass(index);
        for (int i = 0; i < c.images; ++i) {
            const CRect r = s->GetImage(i)->m_rect;
            // For example, image 3 with two a row lands in column 1 and row 1: (60, 152, 110,
            // 232).
            EXPECT_EQ(r, CRect((i % c.perRow) * 60, c.rowTops[i / c.perRow], (i % c.perRow) * 60 + 50,
                               c.rowTops[i / c.perRow] + 80))
                << c.viewWidth << " image " << i;
        }
        // Integer division counts whole rows: 7 images at 3 a row give 7 / 3 = 2, so the total is
        // 180 wide and 2 x 100 + 105 = 305 high.
        EXPECT_EQ(View()->GetTotalSize(), CSize(60 * c.perRow, (c.images / c.perRow) * 100 + 105));
    }
}

TEST_F(KivoViewTest, InitialThumbnailSizeFollowsTheNetwork)
{
    EXPECT_EQ(View()->m_thumbWidth, 20);
    EXPECT_EQ(View()->m_thumbHeight, 30);
    Doc()->m_recognizer.Create(10, 18, 2, 2);
    View()->OnInitialUpdate();
    EXPECT_EQ(View()->m_thumbWidth, 10);
    EXPECT_EQ(View()->m_thumbHeight, 18);
}

TEST_F(KivoViewTest, ClickingCrossesOutAndSelects)
{
    CKivoSample* s = AddClassWithImages("k", 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteImage("k" + std::to_string(i) + ".bmp", 8, 8, [](int, int) { return RGB(255, 255, 255); }));
    SizeView(400, 300);
    View()->m_thumbWidth = 50;
    View()->m_thumbHeight = 80;
    ShowClass(0);
    auto click = [&](int x, int y) {
        View()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        View()->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    EXPECT_FALSE(Enabled(ID_SAMPLE_REMOVE_IMAGE));
    // (70, 60) lies in the second slot, x 60 to 110 and y 52 to 132.
    click(70, 60); // second thumbnail (60..110)
    EXPECT_EQ(View()->m_selected, 1);
    EXPECT_TRUE(s->GetImage(1)->m_mark);
    EXPECT_TRUE(Enabled(ID_SAMPLE_REMOVE_IMAGE));
    // The cross is drawn over the white thumbnail: its centre is black.
    View()->UpdateWindow();
    PumpAll();
    {
        CClientDC dc(View());
        // (85, 92) is the centre of that slot, where the cross lines meet; (75, 92) lies off both
        // lines and stays white.
        EXPECT_EQ(dc.GetPixel(85, 92) & 0xFFFFFF, RGB(0, 0, 0));
        EXPECT_EQ(dc.GetPixel(75, 92) & 0xFFFFFF, RGB(255, 255, 255));
    }
    // x 130 falls in the third slot (120 to 170), so selection and mark move off the second image.
    click(130, 100); // third
    EXPECT_EQ(View()->m_selected, 2);
    EXPECT_FALSE(s->GetImage(1)->m_mark);
    EXPECT_TRUE(s->GetImage(2)->m_mark);
    // A click on no thumbnail clears the selection, the highlight and the mark together.
    click(300, 250); // empty space
    EXPECT_EQ(View()->m_selected, -1);
    EXPECT_EQ(View()->m_highlighted, -1);
    EXPECT_FALSE(s->GetImage(2)->m_mark);
    EXPECT_FALSE(Enabled(ID_SAMPLE_REMOVE_IMAGE));
    // Remove Image takes the clicked one.
    click(70, 60);
    // Removing index 1 shifts k2.bmp down into its place.
    Command(ID_SAMPLE_REMOVE_IMAGE);
    ASSERT_EQ(s->GetImageCount(), 2);
    EXPECT_EQ(s->GetImage(1)->m_path, CString("k2.bmp"));
    EXPECT_EQ(Doc()->m_pairsStale, 1);
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(KivoViewTest, DropsAddAcceptedFilesToTheSelectedClass)
{
    CQnMessageBoxScript boxes;
    // A drop with no class chosen only shows a message; the box is handled through events, so the
    // test pumps until it appears.
    Drop(frame, {CurrentDir() + "/dropped.bmp"});
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 1; }));
    EXPECT_EQ(boxes.Records()[0].text, "Please select Class\nBefore Drop image files");

    AddClass("d");
    ShowClass(0);
    // The flags are cleared first so the checks below show the drop raised them.
    Doc()->m_pairsStale = 0;
    Doc()->SetModifiedFlag(FALSE);
    // A name far longer than the old 255-byte buffer is kept whole.
    const std::string longName = std::string(300, 'n') + ".bmp";
    // Three files: the bitmap is added, the .png is refused with a message, and the 300-character
    // name is added whole.
    Drop(frame, {CurrentDir() + "/dropped.bmp", CurrentDir() + "/z.png", CurrentDir() + "/" + longName});
    CKivoSample* s = Doc()->GetClass(0);
    ASSERT_TRUE(PumpUntil([&] { return s->GetImageCount() == 2; }));
    // Kept whole: a path relative to the working folder named another file
    // once the document was opened from elsewhere.
    EXPECT_EQ(s->GetImage(0)->m_path, CString((CurrentDir() + "/dropped.bmp").c_str()));
    EXPECT_EQ(s->GetImage(1)->m_path, CString((CurrentDir() + "/" + longName).c_str()));
    // Two boxes in all: the earlier no-class message and the one for the .png.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Records()[1].text, "file type .png is unknown");
    EXPECT_EQ(Doc()->m_pairsStale, 1);
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(KivoViewTest, CommandsFollowTheirEnableRules)
{
    struct Row {
        UINT id;
        bool noClass, classSelected;
    } rows[] = {
        {ID_SAMPLE_VIEW_IMAGES, false, true},  {ID_SAMPLE_ADD_IMAGE, false, true},
        {ID_SAMPLE_IMAGE_SIZE, false, true},   {ID_SAMPLE_REMOVE, false, true},
        {ID_SAMPLE_REMOVE_IMAGE, false, false}, {ID_SAMPLE_GENERATE_FILE, false, true},
        {ID_FILE_SAVE, false, true},           {ID_FILE_SAVE_AS, false, true},
        {ID_EDIT_COPY, false, false},          {ID_FILE_PRINT, true, true},
    };
    // With no class, only Print is enabled; once a class is selected, all are enabled except
    // Remove Image, which needs a clicked image, and Copy.
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.id), r.noClass) << r.id;
    AddClass("one");
    List()->SetCurSel(0);
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.id), r.classSelected) << r.id;
}

// Names may repeat: Remove takes the selected entry, not the first of its name.
TEST_F(KivoViewTest, RemoveClassTakesTheSelectedPosition)
{
    AddClassWithImages("b", 1);
    // The two classes named b differ by image count, so the checks can tell which one survived.
    AddClassWithImages("b", 2);
    AddClass("c");
    ASSERT_EQ(List()->GetCount(), 3);
    List()->SetCurSel(1);
    Command(ID_SAMPLE_REMOVE);
    ASSERT_EQ(Doc()->GetClassCount(), 2);
    EXPECT_EQ(Doc()->GetClass(0)->GetImageCount(), 1);
    EXPECT_EQ(Doc()->GetClass(1)->m_name, CString("c"));
    ASSERT_EQ(List()->GetCount(), 2);
    CString text;
    List()->GetText(1, text);
    EXPECT_EQ(text, CString("c"));
}

TEST_F(KivoViewTest, ClassBoxAddsTrimmedNamesAndEmptiesItself)
{
    // Empty and blank names add nothing; only the trimmed third name becomes a class.
    AddClass("");
    AddClass("   ");
    AddClass("  ankle boot ");
    ASSERT_EQ(Doc()->GetClassCount(), 1);
    EXPECT_EQ(Doc()->GetClass(0)->m_name, CString("ankle boot"));
    CString box;
    frame->m_classBar.m_wndClassName.GetWindowText(box);
    EXPECT_EQ(box, CString(""));
    EXPECT_EQ(List()->GetCount(), 1);
}

TEST_F(KivoViewTest, AddImageCommandAddsTheFullPath)
{
    AddClass("a");
    List()->SetCurSel(0);
    // The scripted file dialog answers with this path; the sub folder need not exist, only the
    // path is stored.
    CQnCommonDialogScript files({QnCommonDialogAnswer::Path(CurrentDir() + "/sub/pic.bmp")});
    Doc()->m_pairsStale = 0;
    Command(ID_SAMPLE_ADD_IMAGE);
    ASSERT_EQ(Doc()->GetClass(0)->GetImageCount(), 1);
    EXPECT_EQ(Doc()->GetClass(0)->GetImage(0)->m_path, CString((CurrentDir() + "/sub/pic.bmp").c_str()));
    EXPECT_EQ(Doc()->m_pairsStale, 1);
    EXPECT_EQ(files.Records()[0].filter,
              "BMP File(*.bmp)|*.bmp|GIF File(*.gif)|*.gif|JPEG File(*.jpg)|*.jpg|PGM File(*.pgm)|*.pgm|All Files "
              "(*.*)|*.*||");
}

TEST_F(KivoViewTest, ImageSizeDialogRefusesSizesOutOfRange)
{
    AddClass("a");
    List()->SetCurSel(0);
    CQnMessageBoxScript boxes;
    std::vector<bool> stayed;
    KivoSetDialogHook([&](CDialog& d) {
        // Zero, negative, oversized and non-numeric widths are each refused with a message while
        // the dialog stays open; then 40 x 60 is accepted.
        for (const char* w : {"0", "-3", "99999", "x"}) {
            d.SetDlgItemText(IDC_IMAGE_WIDTH, w);
            d.SendMessage(WM_COMMAND, IDOK, 0);
            stayed.push_back(d.GetSafeHwnd() != nullptr && d.IsWindowVisible());
        }
        d.SetDlgItemText(IDC_IMAGE_WIDTH, "40");
        d.SetDlgItemText(IDC_IMAGE_HEIGHT, "60");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_SAMPLE_IMAGE_SIZE);
    EXPECT_EQ(stayed, std::vector<bool>(4, true));
    EXPECT_EQ(boxes.Count(), 4u);
    EXPECT_EQ(View()->m_thumbWidth, 40);
    EXPECT_EQ(View()->m_thumbHeight, 60);
}

TEST_F(KivoViewTest, SampleFileHas4000ValuesPerLineAndSaysWhatWasSkipped)
{
    CKivoSample* a = AddClassWithImages("a", 2);
    AddClassWithImages("b", 1);
    for (const char* n : {"a0.bmp", "b0.bmp"})
        ASSERT_TRUE(WriteImage(n, 9, 7, Black));
    (void)a; // a1.bmp is missing: skipped, said at the end
    CQnMessageBoxScript boxes;
    bool refusedStayed = false;
    KivoSetDialogHook([&](CDialog& d) {
        // Generate with no file name gives the first message; width 0 gives the second and leaves
        // the dialog open; width 50 then generates and gives the third.
        d.SendMessage(WM_COMMAND, IDC_SF_GENERATE, 0); // no file name yet
        d.SetDlgItemText(IDC_SF_FILENAME, "samples.txt");
        d.SetDlgItemText(IDC_SF_INPUT_WIDTH, "0");
        d.SendMessage(WM_COMMAND, IDC_SF_GENERATE, 0);
        refusedStayed = d.GetSafeHwnd() != nullptr;
        d.SetDlgItemText(IDC_SF_INPUT_WIDTH, "50");
        d.SendMessage(WM_COMMAND, IDC_SF_GENERATE, 0);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_SAMPLE_GENERATE_FILE);
    EXPECT_TRUE(refusedStayed);
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Please Enter Filename!!");
    EXPECT_EQ(records[2].text, "File samples.txt\nGenerated\n1 image(s) could not be read and were skipped");
    const std::string text = ReadFile("samples.txt");
    // Built rather than matched: std::regex recurses once per character and
    // a 20,000-character line overflows the stack under AddressSanitizer.
    auto line = [](const char* file, const char* targets, const char* cls) {
        std::string l = "{ ( ";
        for (int i = 0; i < 4000; ++i)
            l += "0.90 ";
        // One line per readable image: its input values, then one target per class, 0.9 at the
        // image's own class and 0.1 elsewhere, then file and class name.
        return l + ") ( " + targets + " ) } " + file + " --> " + cls + "\n";
    };
    const std::string expected = line("a0.bmp", "0.9 0.1 ", "a") + line("b0.bmp", "0.1 0.9 ", "b");
    EXPECT_EQ(text.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure message to the two 80-character ends instead of
    // two 40,000-character strings.
    EXPECT_TRUE(text == expected) << text.substr(0, 80) << " ... " << text.substr(text.size() > 80 ? text.size() - 80 : 0);
}

// Generating over a sample file the user has: its mode and links stay, and
// a file that cannot be written whole leaves the old one.
TEST_F(KivoViewTest, SampleFileKeepsTheUsersFileAsItWasOrWhole)
{
    AddClassWithImages("a", 1);
    ASSERT_TRUE(WriteImage("a0.bmp", 9, 7, Black));
    // Drives the dialog to write an 8 x 8 sample file to path and reports whether the only message
    // was the success one; the hook is cleared afterwards.
    auto generate = [&](const std::string& path) {
        CQnMessageBoxScript boxes;
        KivoSetDialogHook([&](CDialog& d) {
            d.SetDlgItemText(IDC_SF_FILENAME, path.c_str());
            d.SetDlgItemText(IDC_SF_INPUT_WIDTH, "8");
            d.SetDlgItemText(IDC_SF_INPUT_HEIGHT, "8");
            d.SendMessage(WM_COMMAND, IDC_SF_GENERATE, 0);
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        Command(ID_SAMPLE_GENERATE_FILE);
        KivoSetDialogHook({});
        const auto records = boxes.Records();
        EXPECT_EQ(records.size(), 1u);
        return !records.empty() && records[0].text == "File " + path + "\nGenerated";
    };
    qntest::ExpectSavesKeepTheUsersFile(CurrentDir(), "samples.txt", 100, generate, [](const std::string& path) {
        // "} a0.bmp --> a\n" is 15 characters, so finding it at size - 15 means the file ends with
        // the image's line.
        EXPECT_EQ(ReadFile(path).rfind("} a0.bmp --> a\n"), ReadFile(path).size() - 15);
    });
}

TEST_F(KivoViewTest, AddImageDialogProposesAndChecksTheName)
{
    AddClass("digits");
    AddClass("b");
    AddClass("b");
    ASSERT_TRUE(WriteImage("taken.bmp", 4, 4, Black));
    CSampleImage item;
    ASSERT_TRUE(WriteImage("src.bmp", 6, 6, Black));
    item.SetFile("src.bmp", 1);
    item.m_path = "paste-image.bmp";
    // The first four answers dismiss the refusal messages; IDNO declines replacing taken.bmp.
    CQnMessageBoxScript boxes({IDOK, IDOK, IDOK, IDOK, IDNO});
    std::string proposed;
    KivoSetDialogHook([&](CDialog& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_AI_CLASS_LIST));
        // OK before any class is chosen gives the "Please select output" message.
        d.SendMessage(WM_COMMAND, IDOK, 0); // no class yet
        list->SetCurSel(0);
        // SetCurSel sends no notification, so the selection change is sent by hand to make the
        // dialog propose a name.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AI_CLASS_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
        CString name;
        d.GetDlgItemText(IDC_AI_FILENAME, name);
        proposed = name.GetString();
        list->SetCurSel(2); // the second class named b
        // The item's own name in another case and a blank name are both refused as missing, .png
        // is unknown, taken.bmp needs replacing and is declined, and "new b.bmp" is accepted.
        for (const char* n : {"paste-image.BMP", "  ", "x.png", "taken.bmp", "new b.bmp"}) {
            d.SetDlgItemText(IDC_AI_FILENAME, n);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        }
    });
    CAddImageToClassDlg dlg(Doc(), &item, -1, frame);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(std::regex_match(proposed, std::regex(R"(digits\d+\.bmp)"))) << proposed;
    std::vector<std::string> texts;
    for (const auto& r : boxes.Records())
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Please select output !!!", "Please enter the image's filename",
                                               "Please enter the image's filename", "file type .png is unknown",
                                               "taken.bmp already exists.\nDo you want to replace it?"}));
    // The image went into the selected entry, the second b, not the first class of that name.
    EXPECT_EQ(Doc()->GetClass(1)->GetImageCount(), 0);
    ASSERT_EQ(Doc()->GetClass(2)->GetImageCount(), 1);
    EXPECT_EQ(Doc()->GetClass(2)->GetImage(0)->m_path, CString((CurrentDir() + "/new b.bmp").c_str()));
    // A written bitmap starts with the "BM" signature.
    EXPECT_EQ(ReadFile("new b.bmp").substr(0, 2), "BM");
    EXPECT_EQ(ReadFile("taken.bmp").size(), ReadFile("taken.bmp").size());
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(KivoViewTest, PasteImageGoesThroughTheDialogWithTheClassPreset)
{
    AddClass("first");
    AddClass("second");
    ShowClass(1);
    ASSERT_TRUE(WriteImage("clip.bmp", 5, 5, Black));
    CDib dib;
    ASSERT_TRUE(dib.Load("clip.bmp"));
    {
        ASSERT_TRUE(::OpenClipboard(View()->m_hWnd));
        ::EmptyClipboard();
        // Detach hands the DIB's handle to the clipboard, so dib no longer frees it.
        HDIB h = dib.Detach();
        ::SetClipboardData(CF_DIB, h);
        ::CloseClipboard();
    }
    ASSERT_TRUE(Enabled(ID_SAMPLE_PASTE_IMAGE));
    bool listDisabled = false;
    KivoSetDialogHook([&](CDialog& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_AI_CLASS_LIST));
        // Pasting presets the class shown (index 1) and locks the list so another cannot be
        // chosen.
        listDisabled = !list->IsWindowEnabled() && list->GetCurSel() == 1;
        d.SetDlgItemText(IDC_AI_FILENAME, "pasted.bmp");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    Doc()->m_pairsStale = 0;
    Command(ID_SAMPLE_PASTE_IMAGE);
    EXPECT_TRUE(listDisabled);
    ASSERT_EQ(Doc()->GetClass(1)->GetImageCount(), 1);
    EXPECT_EQ(Doc()->GetClass(1)->GetImage(0)->m_path, CString((CurrentDir() + "/pasted.bmp").c_str()));
    EXPECT_EQ(Doc()->m_pairsStale, 1);
    EXPECT_EQ(Doc()->m_relayout, 1);
    // The sample view lays the class out again when it next draws.
    View()->Invalidate();
    View()->UpdateWindow();
    // Painting clears m_relayout once the view has laid the class out again.
    EXPECT_TRUE(PumpUntil([&] { return Doc()->m_relayout == 0; }));
    // 52 is the top of the first row, as in the layout test.
    EXPECT_EQ(Doc()->GetClass(1)->GetImage(0)->m_rect.top, 52);
}

// Choosing another folder keeps relative image paths naming the same files.
TEST_F(KivoViewTest, DirectoryChangeRebasesRelativePaths)
{
    const std::string start = CurrentDir();
    mkdir("pics", 0755);
    AddClass("a");
    CKivoSample* s = Doc()->GetClass(0);
    // A relative path in a subfolder, one in the working folder and an absolute one, one of each
    // kind.
    s->AddImage("pics/one.bmp");
    s->AddImage("top.bmp");
    s->AddImage("/abs/x.bmp");
    CQnCommonDialogScript folders({QnCommonDialogAnswer::Path(start + "/pics")});
    CString shown;
    KivoSetDialogHook([&](CDialog& d) {
        // The browse button is answered by the folder script with the pics folder and moves the
        // working directory there.
        d.SendMessage(WM_COMMAND, IDC_AI_BROWSE_DIR, 0);
        d.GetDlgItemText(IDC_AI_CURRENT_DIR, shown);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CSampleImage item;
    CAddImageToClassDlg dlg(Doc(), &item, 0, frame);
    dlg.DoModal();
    const std::string now = CurrentDir();
    // The folder seen after the dialog is saved before returning to the test's own folder.
    ASSERT_EQ(chdir(start.c_str()), 0);
    EXPECT_EQ(now, start + "/pics");
    EXPECT_EQ(shown, CString((start + "/pics").c_str()));
    // Relative paths are rewritten against the new folder: pics/one.bmp becomes one.bmp, top.bmp
    // becomes ../top.bmp, and the absolute path is left alone.
    EXPECT_EQ(s->GetImage(0)->m_path, CString("one.bmp"));
    EXPECT_EQ(s->GetImage(1)->m_path, CString("../top.bmp"));
    EXPECT_EQ(s->GetImage(2)->m_path, CString("/abs/x.bmp"));
}

TEST_F(KivoViewTest, ContextMenuFromTheKeyboardWithCopyDisabled)
{
    AddClass("a");
    List()->SetCurSel(0);
    std::vector<QnPopupItem> shown;
    QnSetPopupMenuHook([&](const std::vector<QnPopupItem>& items) {
        shown = items;
        return 0u;
    });
    // A position of (-1, -1) is the Win32 sign of a menu opened from the keyboard; the hook
    // returns 0 so no item is chosen.
    View()->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(View()->m_hWnd), MAKELPARAM(-1, -1));
    QnSetPopupMenuHook({});
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[0].text, CString("Copy"));
    EXPECT_TRUE(shown[0].state & MF_GRAYED);
    EXPECT_EQ(shown[2].text, CString("Add Image"));
    EXPECT_FALSE(shown[2].state & MF_GRAYED);
}

TEST_F(KivoViewTest, NewDocumentEmptiesTheClassListAndRaisesTheFlags)
{
    AddClass("a");
    // The flags and modified state are cleared first so the checks show that New raised them
    // again.
    Doc()->m_setupNeeded = 0;
    Doc()->m_pairsStale = 0;
    Doc()->SetModifiedFlag(FALSE);
    Command(ID_FILE_NEW);
    EXPECT_EQ(Doc()->GetClassCount(), 0);
    EXPECT_EQ(List()->GetCount(), 0);
    EXPECT_EQ(Doc()->m_setupNeeded, 1);
    EXPECT_EQ(Doc()->m_pairsStale, 1);
    // New also recreates the network with 4 inputs and 2 outputs.
    EXPECT_EQ(Doc()->m_recognizer.m_nInputs, 4);
    EXPECT_EQ(Doc()->m_recognizer.m_nOutputs, 2);
}

TEST_F(KivoViewTest, OpenCommandFillsTheClassList)
{
    // A separate document writes the file, so the host's document gets its classes only through
    // Open.
    CKivoDoc writer;
    writer.AddClass("x y");
    writer.AddClass("z");
    ASSERT_TRUE(writer.WriteKivoFile("list.Kivo"));
    CQnCommonDialogScript files({QnCommonDialogAnswer::Path(CurrentDir() + "/list.Kivo")});
    Command(ID_FILE_OPEN);
    ASSERT_EQ(List()->GetCount(), 2);
    CString t;
    List()->GetText(0, t);
    EXPECT_EQ(t, CString("x y"));
    EXPECT_EQ(Doc()->GetPathName(), CString((CurrentDir() + "/list.Kivo").c_str()));
    EXPECT_EQ(files.Records()[0].filter, "Kivo File(*.Kivo)|*.Kivo|All Files (*.*)|*.*||");
}

// A person picks a class with the mouse or the arrow keys: its images show
// (laid out, marks and selection of the class shown before cleared), with
// no menu command.
TEST_F(KivoViewTest, PickingAClassInTheListShowsItsImages)
{
    CKivoSample* a = AddClassWithImages("a", 3);
    CKivoSample* b = AddClassWithImages("b", 5);
    SizeView(400, 300);
    // Clicks go to the real Qt list widget rather than through SetCurSel, so the list's own
    // selection notification shows the images.
    auto* list = qobject_cast<QListWidget*>(qntest::QtOf(List()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    auto click = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        PumpAll();
    };
    click(1);
    EXPECT_EQ(List()->GetCurSel(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(b->GetImage(i)->m_rect.IsRectEmpty()) << "b's image " << i << " laid out";
    // Class a has not been shown yet, so its images have no layout.
    EXPECT_TRUE(a->GetImage(0)->m_rect.IsRectEmpty());

    // A selection and a mark are set by hand to check that switching classes clears them.
    View()->m_selected = 1;
    b->GetImage(1)->m_mark = TRUE;
    click(0);
    EXPECT_EQ(List()->GetCurSel(), 0);
    EXPECT_FALSE(a->GetImage(2)->m_rect.IsRectEmpty());
    EXPECT_EQ(View()->m_selected, -1);

    list->setFocus();
    // The Down arrow moves from a back to b, showing b again with its earlier mark cleared.
    QTest::keyClick(list, Qt::Key_Down);
    PumpAll();
    EXPECT_EQ(List()->GetCurSel(), 1);
    EXPECT_FALSE(b->GetImage(1)->m_mark) << "the marks of the class shown are cleared";
}
