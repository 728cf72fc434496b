// Every QnCore test program runs with one GUI application made on the main
// thread before the first test: message boxes asked by worker threads run
// there, and windows that receive stop requests live there.
#include "qnmfcgui.h"

#include <gtest/gtest.h>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "qncore_tests";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_TRUE(QnGuiInit(argc, argv)) << "no GUI could be started";
    }
};

const testing::Environment* const g_guiEnvironment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
