#include "support/gui_test.h"

#include "qnmfcgui.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace dlgtest {

GuiEnvironment::GuiEnvironment(std::string programName) : m_programName(std::move(programName)) {}

void GuiEnvironment::SetUp()
{
    // Qt keeps argc and argv for the whole run, so they outlive this call.
    static int argc = 1;
    static std::vector<char> name;
    static char* argv[] = {nullptr, nullptr};
    name.assign(m_programName.begin(), m_programName.end());
    name.push_back('\0');
    argv[0] = name.data();
    ASSERT_TRUE(QnGuiInit(argc, argv));
}

// The layer's PeekMessage runs Qt's pending events as well.
void PumpOnce()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessage(&msg);
}

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace dlgtest
