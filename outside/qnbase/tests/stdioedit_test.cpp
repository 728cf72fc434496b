// CStdioEdit: console text appended from the GUI thread and from workers.
#include "qnbase.h"
#include "gui_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using qntest::PumpUntil;

namespace {

// The fixture's edit and the subclassing test both use this id; SubclassDlgItem finds the plain
// edit under its parent by it.
constexpr UINT kEditId = 1020;

// Reads the control's whole text as a std::string, so comparisons print readable text when they
// fail.
std::string TextOf(const CWnd& wnd)
{
    CString s;
    wnd.GetWindowText(s);
    return s.GetString();
}

// A frame with a read-only multi-line edit, as the process-control bar has.
class StdioEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The edit is created as a child, so the parent must exist first; a failed ASSERT here
        // ends the test before its body runs.
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "Console host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300),
                                      nullptr, 0));
        ASSERT_TRUE(m_edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                                  CRect(0, 0, 400, 300), &m_parent, kEditId));
    }

    CWnd m_parent;
    CStdioEdit m_edit;
};

TEST_F(StdioEditTest, LineFeedsBecomeLineBreaksAndTextAppendsAtTheEnd)
{
    m_edit.SetWindowText("Wellcome to QuillonCAD\r\n");
    m_edit.SetSel(0, 3); // a selection the user made is not overwritten
    m_edit.Puts("12 frames\nsecond");
    m_edit.Puts(" half\r");
    m_edit.Puts("\nlast\n");
    // Both the \r\n already present and a \r\n split across two Puts calls end up as a single \n.
    // The text lands after the selection made above instead of replacing it.
    EXPECT_EQ(TextOf(m_edit), "Wellcome to QuillonCAD\n12 frames\nsecond half\nlast\n");
    // Four text lines plus the empty line after the final line feed.
    EXPECT_EQ(m_edit.GetLineCount(), 5);
    // Null and empty texts leave the text unchanged.
    m_edit.Puts(NULL);
    m_edit.Puts("");
    EXPECT_EQ(TextOf(m_edit), "Wellcome to QuillonCAD\n12 frames\nsecond half\nlast\n");
}

TEST_F(StdioEditTest, WorkersPostAndTheGuiThreadAppendsEveryLineInOrder)
{
    // 4 workers write 200 lines each, and the GUI thread writes 20.
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                char line[32];
                std::snprintf(line, sizeof line, "w%d %03d\n", t, i);
                m_edit.Puts(line);
            }
        });
    // The GUI thread keeps writing too, while the workers post.
    for (int i = 0; i < 20; ++i) {
        m_edit.Puts("gui\n");
        QCoreApplication::processEvents();
    }
    for (std::thread& w : workers)
        w.join();
    // 4 * 200 + 20 = 820 written lines, plus 1 for the empty line after the last line feed.
    ASSERT_TRUE(PumpUntil([&] { return m_edit.GetLineCount() == kThreads * kLines + 20 + 1; }))
        << m_edit.GetLineCount();

    const std::string text = TextOf(m_edit);
    for (int t = 0; t < kThreads; ++t) {
        std::size_t last = 0;
        for (int i = 0; i < kLines; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "w%d %03d\n", t, i);
            // Each line text is unique, so find locates it. Only the order within one worker is
            // checked; lines from different workers may interleave.
            const std::size_t at = text.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            EXPECT_GE(at, last) << line;
            last = at;
        }
    }
}

TEST_F(StdioEditTest, LongRunsDropTheOldestLinesWhole)
{
    // 500 lines of 10 characters give 5000 characters, far over the limit. The length is checked
    // after every call.
    m_edit.SetMaxText(1000);
    for (int i = 0; i < 500; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d\n", i);
        m_edit.Puts(line);
        ASSERT_LE(m_edit.GetWindowTextLength(), 1000) << i;
    }
    const std::string text = TextOf(m_edit);
    EXPECT_GE(text.size(), 500u); // trimmed to three quarters, not emptied
    EXPECT_EQ(text.compare(0, 5, "line "), 0) << text.substr(0, 20); // starts with a whole line
    // The newest line survives and the oldest is gone.
    EXPECT_EQ(text.compare(text.size() - 10, 10, "line 0499\n"), 0);
    EXPECT_EQ(text.find("line 0000"), std::string::npos);

    // One text longer than the limit keeps its end.
    std::string big;
    // 300 * 10 + 8 = 3008 characters in one call, three times the limit.
    for (int i = 0; i < 300; ++i)
        big += "0123456789";
    big += "the end\n";
    m_edit.Puts(big.c_str());
    EXPECT_LE(m_edit.GetWindowTextLength(), 1000);
    EXPECT_NE(TextOf(m_edit).find("the end"), std::string::npos);
}

TEST_F(StdioEditTest, WaitingTextIsBoundedWhileTheGuiThreadIsBusy)
{
    m_edit.SetMaxText(2000);
    // The worker finishes all 5000 posts, about 50,000 characters, before the GUI thread pumps
    // once. The queued text must still end within 2000 and reach the last line.
    std::thread worker([this] {
        for (int i = 0; i < 5000; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "busy %04d\n", i);
            m_edit.Puts(line);
        }
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return TextOf(m_edit).find("busy 4999\n") != std::string::npos; }));
    EXPECT_LE(m_edit.GetWindowTextLength(), 2000);
}

TEST(StdioEdit, SubclassedTemplateControlAndPostsThatOutliveTheWindow)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Bar host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 60), nullptr, 0));
    CEdit plain;
    // A plain edit stands where a dialog template's control would be; CStdioEdit takes it over by
    // id.
    ASSERT_TRUE(plain.Create(WS_CHILD | ES_MULTILINE | ES_READONLY, CRect(0, 0, 200, 60), &parent, kEditId));

    auto console = std::make_unique<CStdioEdit>();
    ASSERT_TRUE(console->SubclassDlgItem(kEditId, &parent));
    // Text from another thread appears only once events are processed.
    std::thread([&] { console->Puts("from the pipeline\n"); }).join();
    ASSERT_TRUE(PumpUntil([&] { return TextOf(*console) == "from the pipeline\n"; })) << TextOf(*console);

    // A post still on its way when the control goes is dropped harmlessly.
    std::thread([&] { console->Puts("late\n"); }).join();
    // The post made just above is still queued when the object and its window go; processing it
    // afterwards must do nothing.
    console.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsWindow(plain.m_hWnd));

    // Puts on an object with no window must not create one.
    CStdioEdit unmade;
    unmade.Puts("no window\n");
    EXPECT_EQ(unmade.GetSafeHwnd(), nullptr);
}

} // namespace
