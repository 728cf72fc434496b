// The convolution-kernel, colour-twist and fixed-filter dialogs on headless
// windows, and the token splitter behind the kernel text.
#include "ColorTwistDlg.h"
#include "ConvolutionKernelDlg.h"
#include "FixedFiltersDlg.h"
#include "Token.h"
#include "../QnCommonDlgIds.h"
#include "support/archive_bytes.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using dlgtest::FromHex;
using dlgtest::Hex;
using dlgtest::Load;
using dlgtest::Store;

namespace {

const testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new dlgtest::GuiEnvironment("qncommondlg_ipl_dialogs_tests"));

// Thirty-two hex digits are sixteen bytes. That is the four four-byte fields of the window
// rectangle, which read as zeros when a record is written with no window.
const std::string kZeroRect(32, '0');

// SendMessage delivers the command with a null lParam. The dialog's handler has finished before
// Click returns, so a test can check the result on the next line.
void Click(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

template <class D>
std::string SaveHex(D& dlg)
{
    // Store gathers the bytes that SaveConfig writes into an archive. Hex gives them back as
    // upper-case hex digits, which is why every expected record here is written in upper case.
    return Hex(Store([&](CArchive& ar) { dlg.SaveConfig(ar); }));
}

std::vector<std::string> Split(const char* text)
{
    CToken token(text);
    token.SetToken(",");
    std::vector<std::string> tokens;
    // Tokens come only while MoreTokens holds. Per the cases below, a text with no comma yields
    // none, and a trailing comma yields an empty last token.
    while (token.MoreTokens())
        tokens.emplace_back(token.GetNextToken());
    return tokens;
}

TEST(Token, SplitsAtTheDelimiter)
{
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,b,", {"a", "b", ""}},
        {",,", {"", "", ""}},
        {"1, 2,\r\n3", {"1", " 2", "\r\n3"}},
        {"7", {}}, // no delimiter, no token: a 1 x 1 kernel cannot be typed
        {"", {}},
    };
    // Splitting must never raise a message box, even for the empty and comma-only inputs.
    CQnMessageBoxScript boxes;
    for (const auto& c : cases)
        EXPECT_EQ(c.tokens, Split(c.text)) << c.text;
    EXPECT_EQ(0u, boxes.Count());
}

TEST(Token, AskingPastTheEndGivesTheBoxAndAnEmptyToken)
{
    CQnMessageBoxScript boxes;
    CToken token("a b");
    EXPECT_EQ(CString("a"), token.GetNextToken());
    EXPECT_EQ(CString("b"), token.GetNextToken());
    EXPECT_FALSE(token.MoreTokens());
    // Asking once more after MoreTokens is false gives an empty string and exactly one box,
    // checked on the next two lines.
    EXPECT_EQ(CString(""), token.GetNextToken());
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ("Fail at CToken::GetNextToken()", boxes.Records()[0].text);
}

void ExpectKernel(const std::shared_ptr<IplConvKernel>& k, int cols, int rows, int ax, int ay, int shift,
                  const std::vector<int>& values)
{
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(cols, k->nCols);
    EXPECT_EQ(rows, k->nRows);
    EXPECT_EQ(ax, k->anchorX);
    EXPECT_EQ(ay, k->anchorY);
    EXPECT_EQ(shift, k->nShiftR);
    // Only the first cols * rows values are compared, read straight from the kernel's value array.
    EXPECT_EQ(values, std::vector<int>(k->values, k->values + cols * rows));
}

TEST(ConvolutionKernel, OpeningAppliesTheDefaultKernel)
{
    CConvolutionKernelDlg dlg;
    // No kernel exists until the window opens.
    EXPECT_EQ(nullptr, dlg.GetKernel());
    // DoModeless returns 1 once the window is created, and creating it applies the default kernel.
    ASSERT_EQ(1, dlg.DoModeless());
    ExpectKernel(dlg.GetKernel(), 3, 3, 1, 1, 1, std::vector<int>(9, 1));
}

// The anchor is the centre; a size that the values do not fill keeps the
// previous kernel and says so.
TEST(ConvolutionKernel, ApplyBuildsTheKernelOrRefusesTheSize)
{
    const struct {
        const char *width, *height, *shift, *text;
        bool built;
        int ax, ay;
        std::vector<int> values;
    } cases[] = {
        {"5", "5", "2", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25", true, 2, 2, {}},
        {"2", "3", "1", "1,-2,x,4,5,6", true, 1, 1, {1, -2, 0, 4, 5, 6}},
        {"1", "3", "1", "1,2,3", true, 0, 1, {1, 2, 3}},
        {"1", "1", "1", "7", false, 0, 0, {}},
        {"2", "2", "1", "1,2,3,4,", false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CQnMessageBoxScript boxes;
        CConvolutionKernelDlg dlg;
        ASSERT_EQ(1, dlg.DoModeless());
        const auto before = dlg.GetKernel();
        dlg.SetDlgItemText(IDC_CK_WIDTH, c.width);
        dlg.SetDlgItemText(IDC_CK_HEIGHT, c.height);
        dlg.SetDlgItemText(IDC_CK_SHIFT, c.shift);
        dlg.SetDlgItemText(IDC_CK_KERNEL, c.text);
        Click(dlg, IDC_CK_APPLY);
        const auto k = dlg.GetKernel();
        if (c.built) {
            EXPECT_EQ(0u, boxes.Count());
            std::vector<int> values = c.values;
            if (values.empty())
                for (int i = 1; i <= 25; ++i)
                    values.push_back(i);
            ExpectKernel(k, std::stoi(c.width), std::stoi(c.height), c.ax, c.ay, std::stoi(c.shift), values);
        } else {
            ASSERT_EQ(1u, boxes.Count());
            EXPECT_EQ("Kernel size and kernel value\ndo not match", boxes.Records()[0].text);
            EXPECT_EQ(before, k);
        }
    }
}

// A refused field shows the layer's prompt and keeps its value; the others
// are still taken and the kernel is built from the fields.
TEST(ConvolutionKernel, RangePromptsKeepTheField)
{
    const struct {
        int id;
        const char* typed;
        const char* prompt;
    } cases[] = {
        {IDC_CK_WIDTH, "0", "Please enter a positive integer between 1 and 500."},
        {IDC_CK_HEIGHT, "501", "Please enter a positive integer between 1 and 500."},
        {IDC_CK_SHIFT, "201", "Please enter a positive integer between 1 and 200."},
        {IDC_CK_SHIFT, "x", "Please enter a positive integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CQnMessageBoxScript boxes;
        CConvolutionKernelDlg dlg;
        ASSERT_EQ(1, dlg.DoModeless());
        dlg.SetDlgItemText(IDC_CK_KERNEL, "1,2,3,4,5,6,7,8,9");
        dlg.SetDlgItemText(c.id, c.typed);
        // IDOK is used here, not Apply. The refused field keeps its value while the others are
        // still read, so the expected kernel is the default 3 x 3 filled with the typed values.
        Click(dlg, IDOK);
        ASSERT_EQ(1u, boxes.Count());
        EXPECT_EQ(c.prompt, boxes.Records()[0].text);
        ExpectKernel(dlg.GetKernel(), 3, 3, 1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    }
}

TEST(ConvolutionKernel, RecordsAndLoadedRanges)
{
    CConvolutionKernelDlg fresh;
    // After the zero rectangle come width 3, height 3 and shift 1 as four-byte little-endian
    // integers. Then comes a one-byte length, hex 11 or 17, which is the nine ones and eight
    // commas of the default text.
    EXPECT_EQ(kZeroRect + "03000000" "03000000" "01000000" "11" "312C312C312C312C312C312C312C312C31", SaveHex(fresh));

    // width 2, height 1, shift 4, "5,6"; loading applies when the window
    // exists, and SaveConfig writes the same again.
    CConvolutionKernelDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    // The rectangle is 40, 50, 300 and 150 in four-byte little-endian fields.
    const std::string rect = "28000000" "32000000" "2C010000" "96000000";
    const std::string record = rect + "02000000" "01000000" "04000000" "03" "352C36";
    Load(FromHex(record), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    ExpectKernel(dlg.GetKernel(), 2, 1, 1, 0, 4, {5, 6});
    EXPECT_EQ(record, SaveHex(dlg));

    // Values only a file can hold keep the previous field each.
    CQnMessageBoxScript boxes;
    Load(FromHex(rect + "00000000" "F5010000" "C9000000" "03" "372C38"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(rect + "02000000" "01000000" "04000000" "03" "372C38", SaveHex(dlg));
    ExpectKernel(dlg.GetKernel(), 2, 1, 1, 0, 4, {7, 8});
    EXPECT_EQ(0u, boxes.Count());
}

// Readers on another thread hold their kernel while Apply swaps new ones
// in; a retired kernel lives until its last reader lets go.
TEST(ConvolutionKernel, ApplyRacingAReader)
{
    CConvolutionKernelDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<bool> consistent{true};
    // Each GetKernel result is held for the whole summing pass, so the kernel being read stays
    // alive even if Apply swaps in a new one meanwhile.
    std::thread reader([&] {
        while (!stop.load()) {
            if (auto k = dlg.GetKernel()) {
                long sum = 0;
                for (int i = 0; i < k->nCols * k->nRows; ++i)
                    sum += k->values[i];
                // Every kernel applied below holds only ones.
                if (sum != k->nCols * k->nRows)
                    consistent.store(false);
                reads.fetch_add(1);
            }
        }
    });
    const char* texts[] = {"1,1,1,1,1,1,1,1,1", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"};
    const char* sides[] = {"3", "5"};
    // The loop runs at least 200 applies and continues until the reader has made 50 reads, so both
    // threads are sure to overlap. PumpOnce keeps the GUI thread's messages flowing between
    // applies.
    for (int i = 0; i < 200 || reads.load() < 50; ++i) {
        dlg.SetDlgItemText(IDC_CK_WIDTH, sides[i % 2]);
        dlg.SetDlgItemText(IDC_CK_HEIGHT, sides[i % 2]);
        dlg.SetDlgItemText(IDC_CK_KERNEL, texts[i % 2]);
        Click(dlg, IDC_CK_APPLY);
        dlgtest::PumpOnce();
    }
    stop.store(true);
    reader.join();
    EXPECT_TRUE(consistent.load());
}

TEST(ColorTwist, RecordsCellsAndApply)
{
    CColorTwistDlg fresh;
    std::string zeros;
    for (int i = 0; i < 16; ++i)
        zeros += "00000000";
    // A fresh twist writes the zero rectangle and then sixteen zero four-byte cells.
    EXPECT_EQ(kZeroRect + zeros, SaveHex(fresh));

    CColorTwistDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    std::string cells;
    for (int i = 0; i < 16; ++i)
        cells += Hex({static_cast<unsigned char>(i - 3), static_cast<unsigned char>(i < 3 ? 0xFF : 0),
                      static_cast<unsigned char>(i < 3 ? 0xFF : 0), static_cast<unsigned char>(i < 3 ? 0xFF : 0)});
    dlg.SetDlgItemText(IDC_CT_SCALE, "8");
    dlg.SetDlgItemText(IDC_CT_OFFSET, "-4");
    Load(FromHex(kZeroRect + cells), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    IplColorTwist t = dlg.GetColorTwist();
    EXPECT_EQ(-3, t.data[0]);
    EXPECT_EQ(12, t.data[15]);
    EXPECT_EQ(8, t.scalingValue);
    EXPECT_EQ(-4, dlg.Offset());
    CString text;
    // With the window open, loading writes the cell values into the edits as well.
    dlg.GetDlgItemText(IDC_CT_CELL0 + 1, text);
    EXPECT_EQ(CString("-2"), text);

    // "x" is read as 0 on Apply.
    dlg.SetDlgItemText(IDC_CT_CELL0 + 5, "x");
    dlg.SetDlgItemText(IDC_CT_CELL0 + 6, "77");
    dlg.SetDlgItemText(IDC_CT_SCALE, "2");
    Click(dlg, IDC_CT_APPLY);
    t = dlg.GetColorTwist();
    EXPECT_EQ(0, t.data[5]);
    EXPECT_EQ(77, t.data[6]);
    EXPECT_EQ(2, t.scalingValue);
    // The record is read from the cells; scale and offset are not in it.
    const std::string saved = SaveHex(dlg);
    EXPECT_EQ(std::string(32 + 16 * 8, 'x').size(), saved.size());
    EXPECT_EQ("4D000000", saved.substr(32 + 6 * 8, 8));
}

// A twist loaded before the window exists shows zeros once it opens.
TEST(ColorTwist, LoadedBeforeTheWindowShowsZeros)
{
    CColorTwistDlg dlg;
    std::string cells;
    for (int i = 0; i < 16; ++i)
        cells += "05000000";
    Load(FromHex(kZeroRect + cells), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    // Without a window the loaded twist is kept in memory, but opening the window then resets the
    // cells to 0 and the scale to 1. Apply reads those zeros back into the twist.
    EXPECT_EQ(5, dlg.GetColorTwist().data[3]);
    ASSERT_EQ(1, dlg.DoModeless());
    for (int i = 0; i < 16; ++i) {
        CString text;
        dlg.GetDlgItemText(IDC_CT_CELL0 + i, text);
        EXPECT_EQ(CString("0"), text) << i;
    }
    CString scale;
    dlg.GetDlgItemText(IDC_CT_SCALE, scale);
    EXPECT_EQ(CString("1"), scale);
    Click(dlg, IDC_CT_APPLY);
    EXPECT_EQ(0, dlg.GetColorTwist().data[3]);
}

TEST(FixedFilters, ItemsSelectionAndRecord)
{
    const char* items[] = {"Prewitt Vertical (3x3)", "Prewitt Horizontal (3x3)", "Sobel Vertical (3x3)",
                           "Sobel Horizontal (3x3)", "Laplacian (3x3)", "Laplacian (5x5)", "Gaussian (3x3)",
                           "Gaussian (5x5)", "Hi-Pass (3x3)", "Hi-Pass (5x5)", "Sharpen (3x3)"};
    CFixedFiltersDlg dlg;
    // The record is the rectangle followed by the selected index as a four-byte integer.
    EXPECT_EQ(kZeroRect + "00000000", SaveHex(dlg));
    // Without a window the loaded index 4 is kept only as the current selection.
    Load(FromHex(kZeroRect + "04000000"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(4, dlg.CurrentSelected());
    // Opening selects the first filter again.
    ASSERT_EQ(1, dlg.DoModeless());
    EXPECT_EQ(0, dlg.CurrentSelected());
    auto* list = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_FF_LIST));
    ASSERT_EQ(11, list->GetCount());
    for (int i = 0; i < 11; ++i) {
        CString text;
        list->GetLBText(i, text);
        EXPECT_EQ(CString(items[i]), text) << i;
    }
    list->SetCurSel(10);
    // The notification carries the combo's window handle as lParam, so the dialog sees the same
    // message the combo itself would send.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FF_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    EXPECT_EQ(10, dlg.CurrentSelected());
    Click(dlg, IDOK); // Enter does nothing
    EXPECT_TRUE(dlg.IsWindowVisible());
    // The first 32 hex digits, the rectangle, are skipped. 0A000000 is index 10.
    EXPECT_EQ("0A000000", SaveHex(dlg).substr(32));
    // With the window open, loading moves the combo's selection as well as the stored index.
    Load(FromHex(kZeroRect + "06000000"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(6, list->GetCurSel());
    EXPECT_EQ(6, dlg.CurrentSelected());
}

} // namespace
