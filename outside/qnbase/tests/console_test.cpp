// CConsole: standard output shown in a window, on a running GUI.
#include "qnbase.h"
#include "gui_pump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

using qntest::PumpUntil;

namespace {

// Converts the console's whole current text to a std::string on each call and searches it
// anywhere, so a line counts as shown wherever it landed.
bool Shows(const CConsole& console, const char* text)
{
    return std::string(console.GetText()).find(text) != std::string::npos;
}

// Redirecting before Create must fail. After Create a top-level window titled "Console" exists.
// Output from printf, from another thread and from stderr must all reach it. After DestroyConsole,
// later output must not.
TEST(Console, ShowsStandardOutputFromAnyThreadUntilDestroyed)
{
    CConsole console;
    EXPECT_FALSE(console.RedirectToConsole(0)); // no window yet
    ASSERT_TRUE(console.Create(1));
    EXPECT_TRUE(console.IsCreated());
    const HWND wnd = FindWindow(NULL, "Console");
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(console.RedirectToConsole(0));

    std::printf("first line %d\n", 1);
    std::thread worker([] { std::printf("from a worker\n"); });
    worker.join();
    std::fprintf(stderr, "a diagnostic\n");
    // The text is awaited through PumpUntil rather than checked at once, so the test does not
    // depend on the window taking the text before the next line runs.
    EXPECT_TRUE(PumpUntil([&] {
        return Shows(console, "first line 1\n") && Shows(console, "from a worker\n") && Shows(console, "a diagnostic\n");
    }));

    console.DestroyConsole();
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(console.IsCreated());
    std::printf("after the console\n");
    std::fprintf(stderr, "a diagnostic after the console\n");
    // Flushing first means any text still buffered in stdout would already have been delivered, so
    // the checks below test the redirection and not the buffering.
    std::fflush(stdout);
    EXPECT_FALSE(Shows(console, "after the console"));
    EXPECT_FALSE(Shows(console, "a diagnostic after"));
    // A second DestroyConsole on a console already destroyed is part of the test: it must be
    // accepted.
    console.DestroyConsole();
}

TEST(Console, AnyArgumentTakesErrorsToo)
{
    CConsole console;
    ASSERT_TRUE(console.Create(0));
    ASSERT_TRUE(console.RedirectToConsole(1));
    std::fprintf(stderr, "an error line\n");
    EXPECT_TRUE(PumpUntil([&] { return Shows(console, "an error line\n"); }));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A count of 1 hands the GUI only argv[0]. InitGoogleTest has already taken its own flags out
    // of argv. The variable is static, so it lives for the whole program.
    static int qtArgc = 1;
    if (!QnGuiInit(qtArgc, argv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
