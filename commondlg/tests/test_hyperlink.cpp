// CHyperLink: a click opens the link through the shell, a refusal shows the
// error box and leaves the link unvisited.
#include "HyperLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "qncommondlg_hyperlink_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(QnGuiInit(argc, argv));
    }
};
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

struct ShellCall {
    std::string op, file, dir;
    int show;
};

class HyperLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        QnSetShellExecuteHook([this](LPCTSTR op, LPCTSTR file, LPCTSTR, LPCTSTR dir, INT show) {
            calls.push_back({op ? op : "", file ? file : "", dir ? dir : "", show});
            return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(shellResult));
        });
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Links", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 80), nullptr, 0));
        ASSERT_TRUE(text.Create("Our web page", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(5, 5, 150, 25), &parent, 1001));
        ASSERT_TRUE(link.SubclassDlgItem(1001, &parent, "https://example.org/qn?a=1;b='x'"));
    }
    void TearDown() override
    {
        link.DestroyWindow();
        parent.DestroyWindow();
        QnSetShellExecuteHook({});
    }
    void Click()
    {
        link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }

    std::vector<ShellCall> calls;
    int shellResult = 42;
    CWnd parent;
    CStatic text; // created as a plain static; its window becomes the link's
    CHyperLink link;
};

TEST_F(HyperLinkTest, ClickOpensTheUrlThroughTheShellAndMarksItVisited)
{
    EXPECT_EQ(link.GetURL(), CString("https://example.org/qn?a=1;b='x'"));
    EXPECT_EQ(link.CurrentColor(), static_cast<COLORREF>(0xFF0000));
    Click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "open");
    EXPECT_EQ(calls[0].file, "https://example.org/qn?a=1;b='x'");
    EXPECT_EQ(calls[0].dir, "");
    EXPECT_EQ(calls[0].show, SW_SHOW);
    EXPECT_TRUE(link.IsVisited());
    link.SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(link.CurrentColor(), static_cast<COLORREF>(0x800080));
}

TEST_F(HyperLinkTest, DownClickStyleOpensOnPressOnly)
{
    ASSERT_TRUE(link.ModifyLinkStyle(0, CHyperLink::StyleDownClick));
    link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(calls.size(), 1u);
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(HyperLinkTest, RefusedLinkShowsTheErrorAndStaysUnvisited)
{
    shellResult = 31;
    CQnMessageBoxScript script({IDOK});
    Click();
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Records()[0].text,
              "Can't open link:\n\nThere is no application associated\nwith the given filename extension.");
    EXPECT_TRUE(script.Records()[0].type & MB_ICONEXCLAMATION);
    EXPECT_FALSE(link.IsVisited());
}

TEST_F(HyperLinkTest, StyleChangesNamingABitTwiceAreRefused)
{
    const DWORD before = link.GetLinkStyle();
    EXPECT_EQ(before, 21u);
    EXPECT_FALSE(link.ModifyLinkStyle(1, 1, TRUE));
    EXPECT_EQ(link.GetLinkStyle(), before);
    EXPECT_TRUE(link.ModifyLinkStyle(CHyperLink::StyleUnderline, CHyperLink::StyleUseHover, TRUE));
    EXPECT_EQ(link.GetLinkStyle(), 22u);
}

TEST(HyperLinkErrors, Texts)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {26, "A sharing violation occurred. "},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {32, "The specified dynamic-link library was not found."},
        {7, "Unknown Error (7) occurred."},
        {-1, "Unknown Error (-1) occurred."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHyperLink::ErrorText(c.code), CString(c.text)) << c.code;
}

} // namespace
