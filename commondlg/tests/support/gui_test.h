// Running the dialogs' tests on a started GUI and letting its messages
// through while a test waits.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dlgtest {

// Starts the GUI layer once for the test program, with `programName` as its
// argv[0]. Register one with testing::AddGlobalTestEnvironment; gtest owns it.
// A test that has to prepare the process first overrides SetUp and calls
// this one last.
class GuiEnvironment : public testing::Environment {
public:
    explicit GuiEnvironment(std::string programName);
    void SetUp() override;

private:
    std::string m_programName;
};

// Dispatches every message (and Qt event) waiting for the GUI thread.
// GUI thread only, like everything below.
void PumpOnce();
// Pumps until cond() holds; false after timeoutMs.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 10000);

} // namespace dlgtest
