// One GUI application for the whole run, started in an empty working
// directory so the document's start-up scan finds no stray plug-ins.
#include "qnmfcgui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        char dir[] = "/tmp/qncad_tests_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        ASSERT_EQ(chdir(dir), 0);
        static char name[] = "qncad_tests";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_TRUE(QnGuiInit(argc, argv)) << "no GUI could be started";
    }
};

const testing::Environment* const g_guiEnvironment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
