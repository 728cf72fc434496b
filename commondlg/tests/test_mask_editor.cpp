// The mask file reader on its own, and the mask editor on a headless
// window: records as hand-written bytes, the stock buttons, the file
// buttons through the scripted file dialog, and the owner's poll.
#include "MaskEditDlg.h"
#include "MaskFile.h"
#include "../QnCommonDlgIds.h"
#include "support/archive_bytes.h"
#include "support/gui_test.h"
#include "qnmfcgui/windowrecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

using dlgtest::FromHex;
using dlgtest::Hex;
using dlgtest::Load;
using dlgtest::Store;

namespace {

// The tests save masks by relative names: they run in the test's own home
// folder, which the test runner makes and removes.
class MaskEnvironment : public dlgtest::GuiEnvironment {
public:
    MaskEnvironment() : GuiEnvironment("qncommondlg_mask_editor_tests") {}
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        ASSERT_NE(nullptr, home);
        ASSERT_EQ(0, ::chdir(home));
        GuiEnvironment::SetUp();
    }
};
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new MaskEnvironment);

const std::string kZeroRect(32, '0');

// strength 7; "a": 1..9, divisor 2; "Blur": nine ones, divisor 9.
const std::string kTwoMasks = "07000000" "02000000"
                              "0161" "01000000" "02000000" "03000000" "04000000" "05000000" "06000000"
                              "07000000" "08000000" "09000000" "02000000"
                              "04426C7572" "01000000" "01000000" "01000000" "01000000" "01000000" "01000000"
                              "01000000" "01000000" "01000000" "09000000";

// The editor keeps its stock where the settings live.
std::string StockFile()
{
    const char* dir = std::getenv("QN_WINDOWS_DIR");
    return std::string(dir ? dir : ".") + "/stockmask.ini";
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Click(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

CString Text(CWnd& dlg, int id)
{
    CString s;
    dlg.GetDlgItemText(id, s);
    return s;
}

std::vector<std::string> ListItems(CWnd& dlg)
{
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(IDC_ME_STOCK));
    std::vector<std::string> items;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString s;
        list->GetText(i, s);
        items.emplace_back(s);
    }
    return items;
}

void SetCells(CWnd& dlg, const char* name, std::initializer_list<const char*> cells, const char* divisor)
{
    dlg.SetDlgItemText(IDC_ME_NAME, name);
    int i = 0;
    for (const char* c : cells)
        dlg.SetDlgItemText(IDC_ME_CELL0 + i++, c);
    dlg.SetDlgItemText(IDC_ME_DIVISOR, divisor);
}

CMaskStock OneMask(const char* name)
{
    CMaskStock stock;
    auto r = std::make_unique<SMaskRecord>();
    r->name = name;
    r->values[4] = 42;
    stock.Add(std::move(r));
    return stock;
}

TEST(MaskFile, WritesAndReadsTheGoldenBytes)
{
    CMaskStock stock;
    int strength = 0;
    Load(FromHex(kTwoMasks), [&](CArchive& ar) { CMaskFile::Read(ar, strength, stock); });
    EXPECT_EQ(7, strength);
    ASSERT_EQ(2, stock.GetSize());
    EXPECT_EQ(CString("a"), stock.GetAt(0).name);
    EXPECT_EQ(9, stock.GetAt(0).values[8]);
    EXPECT_EQ(2, stock.GetAt(0).divisor);
    EXPECT_EQ(CString("Blur"), stock.GetAt(1).name);
    EXPECT_EQ(9, stock.GetAt(1).divisor);
    EXPECT_EQ(kTwoMasks, Hex(Store([&](CArchive& ar) { CMaskFile::Write(ar, 7, stock); })));
}

TEST(MaskFile, DivisorsBelowOneReadAsOne)
{
    const struct {
        const char* divisor;
        int read;
    } cases[] = {{"00000000", 1}, {"FDFFFFFF", 1}, {"01000000", 1}, {"03000000", 3}};
    for (const auto& c : cases) {
        CMaskStock stock;
        int strength = 0;
        Load(FromHex(std::string("05000000" "01000000" "00") + std::string(72, '0') + c.divisor),
             [&](CArchive& ar) { CMaskFile::Read(ar, strength, stock); });
        ASSERT_EQ(1, stock.GetSize()) << c.divisor;
        EXPECT_EQ(c.read, stock.GetAt(0).divisor) << c.divisor;
    }
}

// Damage of any kind raises the archive error and leaves the stock and the
// strength as they were: every cut of a good file, a negative count, and a
// count that the rest of the file cannot hold (refused before anything is
// allocated for it).
TEST(MaskFile, DamageLeavesTheStockUnchanged)
{
    const auto whole = FromHex(kTwoMasks);
    std::vector<std::vector<unsigned char>> damaged;
    for (size_t cut = 0; cut < whole.size(); ++cut)
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<long>(cut));
    damaged.push_back(FromHex("07000000" "FFFFFFFF"));
    damaged.push_back(FromHex("07000000" "FFFFFF7F" "00"));
    damaged.push_back(FromHex("07000000" "02000000" + kTwoMasks.substr(16, 82)));
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(Hex(bytes));
        CMaskStock stock = OneMask("keep");
        int strength = 11;
        bool refused = false;
        try {
            Load(bytes, [&](CArchive& ar) { CMaskFile::Read(ar, strength, stock); });
        } catch (CArchiveException* e) {
            refused = true;
            e->Delete();
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(11, strength);
        ASSERT_EQ(1, stock.GetSize());
        EXPECT_EQ(CString("keep"), stock.GetAt(0).name);
        EXPECT_EQ(42, stock.GetAt(0).values[4]);
    }
}

TEST(MaskEditor, SettingsRecordRoundTripsAndShowsTheNamedMask)
{
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    // left 40, top 50, width 300, height 150, the two masks, the name "a".
    const std::string record = "28000000" "32000000" "2C010000" "96000000" + kTwoMasks + "0161";
    Load(FromHex(record), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(CString("a"), Text(dlg, IDC_ME_NAME));
    EXPECT_EQ(CString("5"), Text(dlg, IDC_ME_CELL0 + 4));
    EXPECT_EQ(CString("2"), Text(dlg, IDC_ME_DIVISOR));
    EXPECT_EQ(CString("7"), Text(dlg, IDC_ME_STRENGTH));
    // Sorted by the list box (letter case ignored), in file order in the
    // stock.
    EXPECT_EQ((std::vector<std::string>{"a", "Blur"}), ListItems(dlg));
    EXPECT_EQ(record, Hex(Store([&](CArchive& ar) { dlg.SaveConfig(ar); })));
}

TEST(MaskEditor, WithoutWindowTheRecordIsEmpty)
{
    CMaskEditDlg dlg;
    EXPECT_EQ(kZeroRect + "00000000" "00000000" "00", Hex(Store([&](CArchive& ar) { dlg.SaveConfig(ar); })));
}

// A name that matches no record restores the stock, shows nothing new and
// still sets the changed flag; the poll then takes the shown mask.
TEST(MaskEditor, LoadConfigSetsTheFlagForAnUnknownName)
{
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    Load(FromHex(kZeroRect + kTwoMasks + "0178"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(2, dlg.Stock().GetSize());
    EXPECT_EQ(CString(""), Text(dlg, IDC_ME_NAME));
    int mask[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    int divisor = 9, strength = 0;
    dlg.GetCurMaskData(mask, &divisor, &strength);
    EXPECT_EQ(0, mask[0]);
    EXPECT_EQ(1, divisor);
    EXPECT_EQ(7, strength);
}

// A damaged record changes nothing in the editor and reaches the caller.
TEST(MaskEditor, DamagedLoadConfigKeepsTheEditor)
{
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    SetCells(dlg, "mine", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "3");
    Click(dlg, IDC_ME_TO_STOCK);
    CRect before;
    dlg.GetWindowRect(&before);
    const std::string record = "28000000" "32000000" "2C010000" "96000000" + kTwoMasks;
    bool raised = false;
    try {
        Load(FromHex(record.substr(0, record.size() - 10)), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    } catch (CArchiveException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    ASSERT_EQ(1, dlg.Stock().GetSize());
    EXPECT_EQ((std::vector<std::string>{"mine"}), ListItems(dlg));
    EXPECT_EQ(CString("mine"), Text(dlg, IDC_ME_NAME));
    CRect after;
    dlg.GetWindowRect(&after);
    EXPECT_EQ(before, after);
    int mask[9] = {};
    int divisor = 0, strength = 0;
    dlg.GetCurMaskData(mask, &divisor, &strength);
    EXPECT_EQ(0, divisor) << "no change was applied";
}

TEST(MaskEditor, AddToStockRefusesEmptyAndDuplicateNames)
{
    CQnMessageBoxScript boxes;
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    const struct {
        const char* name;
        const char* message; // null: added
    } cases[] = {
        {"", "Please enter mask name"},
        {"blur", nullptr},
        {"Blur", "Mask Name is already in stock\nPlease choose another one"},
        {"Sharp", nullptr},
    };
    size_t boxCount = 0;
    for (const auto& c : cases) {
        SetCells(dlg, c.name, {"1", "1", "1", "1", "-8", "1", "1", "1", "1"}, "2");
        Click(dlg, IDC_ME_TO_STOCK);
        const auto records = boxes.Records();
        if (c.message) {
            ASSERT_EQ(boxCount + 1, records.size()) << c.name;
            EXPECT_EQ(c.message, records.back().text);
            ++boxCount;
        } else {
            EXPECT_EQ(boxCount, records.size()) << c.name;
        }
    }
    ASSERT_EQ(2, dlg.Stock().GetSize());
    EXPECT_EQ(-8, dlg.Stock().GetAt(0).values[4]);
    EXPECT_EQ(2, dlg.Stock().GetAt(0).divisor);
    EXPECT_EQ((std::vector<std::string>{"blur", "Sharp"}), ListItems(dlg));
}

// "<<" finds the record by its exact name; a cell reads at most nine
// characters.
TEST(MaskEditor, SetFromStockShowsTheSelectedRecord)
{
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    SetCells(dlg, "edge", {"1234567891", "x", "-3", "0", "0", "0", "0", "0", "0"}, "4");
    Click(dlg, IDC_ME_TO_STOCK);
    EXPECT_EQ(123456789, dlg.Stock().GetAt(0).values[0]);
    EXPECT_EQ(0, dlg.Stock().GetAt(0).values[1]);
    SetCells(dlg, "other", {"0", "0", "0", "0", "0", "0", "0", "0", "0"}, "1");
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(IDC_ME_STOCK));
    list->SetCurSel(-1);
    Click(dlg, IDC_ME_FROM_STOCK);
    EXPECT_EQ(CString("other"), Text(dlg, IDC_ME_NAME));
    list->SetCurSel(0);
    Click(dlg, IDC_ME_FROM_STOCK);
    EXPECT_EQ(CString("edge"), Text(dlg, IDC_ME_NAME));
    EXPECT_EQ(CString("-3"), Text(dlg, IDC_ME_CELL0 + 2));
    EXPECT_EQ(CString("4"), Text(dlg, IDC_ME_DIVISOR));
}

// Without Apply the poll leaves the caller's mask and gives the stored
// strength; Apply (or Enter) hands over the cells once.
TEST(MaskEditor, PollTakesTheMaskOnlyAfterApply)
{
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    SetCells(dlg, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "16");
    dlg.SetDlgItemText(IDC_ME_STRENGTH, "3");
    int mask[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int divisor = -1, strength = 0;
    dlg.GetCurMaskData(mask, &divisor, &strength);
    EXPECT_EQ(5, strength);
    EXPECT_EQ(-1, mask[0]);
    EXPECT_EQ(-1, divisor);
    for (int key : {IDC_ME_APPLY, IDOK}) {
        dlg.SetDlgItemText(IDC_ME_CELL0, key == IDOK ? "10" : "1");
        Click(dlg, key);
        dlg.GetCurMaskData(mask, &divisor, &strength);
        EXPECT_EQ(key == IDOK ? 10 : 1, mask[0]);
        EXPECT_EQ(9, mask[8]);
        EXPECT_EQ(16, divisor);
        EXPECT_EQ(3, strength);
        mask[0] = -1;
        dlg.GetCurMaskData(mask, &divisor, &strength);
        EXPECT_EQ(-1, mask[0]) << "taken once";
    }
    EXPECT_TRUE(dlg.IsWindowVisible());
}

TEST(MaskEditor, SetCurMaskDataFillsTheControls)
{
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    int mask[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    dlg.SetCurMaskData(mask, 1, -2);
    EXPECT_EQ(CString("-1"), Text(dlg, IDC_ME_CELL0 + 1));
    EXPECT_EQ(CString("5"), Text(dlg, IDC_ME_CELL0 + 4));
    EXPECT_EQ(CString("1"), Text(dlg, IDC_ME_DIVISOR));
    EXPECT_EQ(CString("-2"), Text(dlg, IDC_ME_STRENGTH));
}

// Clear empties the stock; the editor's end writes the empty stock with
// the strength edit's 5.
TEST(MaskEditor, ClearThenDestructionWritesAnEmptyStockFile)
{
    std::remove(StockFile().c_str());
    {
        CMaskEditDlg dlg;
        ASSERT_EQ(1, dlg.DoModeless());
        Load(FromHex(kZeroRect + kTwoMasks + "00"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
        Click(dlg, IDC_ME_CLEAR);
        EXPECT_EQ(0, dlg.Stock().GetSize());
        EXPECT_TRUE(ListItems(dlg).empty());
        EXPECT_EQ(CString("0"), Text(dlg, IDC_ME_CELL0));
        EXPECT_EQ(CString("1"), Text(dlg, IDC_ME_DIVISOR));
    }
    EXPECT_EQ("05000000" "00000000", Hex(ReadFile(StockFile())));
    EXPECT_FALSE(std::ifstream("stockmask.ini").good());
    {
        CMaskEditDlg dlg;
        Load(FromHex(kZeroRect + kTwoMasks + "00"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    }
    // Without a window the strength written is 0.
    EXPECT_EQ("00000000" + kTwoMasks.substr(8), Hex(ReadFile(StockFile())));
}

// A stock loaded before the window exists is discarded when it opens.
TEST(MaskEditor, OpeningTheWindowClearsAnEarlierStock)
{
    CMaskEditDlg dlg;
    Load(FromHex(kZeroRect + kTwoMasks + "00"), [&](CArchive& ar) { dlg.LoadConfig(ar); });
    EXPECT_EQ(2, dlg.Stock().GetSize());
    ASSERT_EQ(1, dlg.DoModeless());
    EXPECT_EQ(0, dlg.Stock().GetSize());
    EXPECT_TRUE(ListItems(dlg).empty());
}

TEST(MaskEditor, LoadAndSaveButtonsGoThroughTheFileChooser)
{
    const std::string good = "good.mask", damaged = "damaged.mask";
    WriteFile(good, FromHex(kTwoMasks));
    WriteFile(damaged, FromHex(kTwoMasks.substr(0, 40)));
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());

    CQnMessageBoxScript boxes;
    CQnCommonDialogScript files({QnCommonDialogAnswer::Path(good), QnCommonDialogAnswer::Path(damaged),
                                 QnCommonDialogAnswer::Path("no/such/folder/x.mask"),
                                 QnCommonDialogAnswer::Cancel(), QnCommonDialogAnswer::Path("saved")});
    Click(dlg, IDC_ME_LOAD);
    EXPECT_EQ((std::vector<std::string>{"a", "Blur"}), ListItems(dlg));
    EXPECT_EQ(CString("7"), Text(dlg, IDC_ME_STRENGTH));
    for (const std::string& bad : {damaged, std::string("no/such/folder/x.mask")}) {
        Click(dlg, IDC_ME_LOAD);
        ASSERT_FALSE(boxes.Records().empty());
        EXPECT_EQ("Fail to open " + bad, boxes.Records().back().text);
        EXPECT_EQ(2, dlg.Stock().GetSize());
    }
    Click(dlg, IDC_ME_LOAD); // cancelled: nothing
    EXPECT_EQ(2u, boxes.Count());
    EXPECT_EQ(2, dlg.Stock().GetSize());
    Click(dlg, IDC_ME_SAVE);
    // The default extension is added to a name without one.
    EXPECT_EQ(kTwoMasks, Hex(ReadFile("saved.mask")));

    const auto asked = files.Records();
    ASSERT_EQ(5u, asked.size());
    EXPECT_EQ(QnCommonDialogKind::Open, asked[0].kind);
    EXPECT_EQ(QnCommonDialogKind::Save, asked[4].kind);
    EXPECT_EQ("Mask File (*.mask)|*.mask|All Files (*.*)|*.*||", asked[0].filter);

    EXPECT_TRUE(dlg.LoadMask(good.c_str()));
    EXPECT_FALSE(dlg.LoadMask(damaged.c_str()));
    EXPECT_FALSE(dlg.SaveMask("no/such/folder/y.mask"));
}

// The processing thread polls while the GUI thread, without pumping, waits
// for it to stop: the poll never needs the GUI thread, so the wait ends.
// The editor's edits and list are held by members that are gone before the
// dialog's window is destroyed: every per-window record of the layer must
// still go with the window, or each editor closed in a long session (a
// filter node deleted, a document reloaded) would keep its controls' records.
TEST(MaskEditor, ClosedEditorLeavesNoWindowRecordsBehind)
{
    dlgtest::PumpOnce();
    const std::size_t before = QnWindowRecordCount();
    for (int i = 0; i < 3; ++i) {
        CMaskEditDlg dlg;
        ASSERT_EQ(1, dlg.DoModeless());
        ASSERT_GT(QnWindowRecordCount(), before);
    }
    dlgtest::PumpOnce();
    EXPECT_EQ(before, QnWindowRecordCount());
}

TEST(MaskEditor, PollFromAWorkerNeverWaitsForTheGuiThread)
{
    CMaskEditDlg dlg;
    ASSERT_EQ(1, dlg.DoModeless());
    SetCells(dlg, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "2");
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    int lastDivisor = 0;
    std::thread worker([&] {
        int mask[9] = {};
        int divisor = 0, strength = 0;
        while (!stop.load()) {
            dlg.GetCurMaskData(mask, &divisor, &strength);
            polls.fetch_add(1);
        }
        // The frame that was running when the stop came still polls.
        dlg.GetCurMaskData(mask, &divisor, &strength);
        lastDivisor = divisor;
    });
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return polls.load() > 10; }));
    for (int i = 0; i < 20; ++i) {
        dlg.SetDlgItemText(IDC_ME_DIVISOR, std::to_string(i + 2).c_str());
        Click(dlg, IDC_ME_APPLY);
    }
    Click(dlg, IDC_ME_APPLY);
    stop.store(true);
    worker.join();
    EXPECT_EQ(21, lastDivisor);
}

} // namespace
