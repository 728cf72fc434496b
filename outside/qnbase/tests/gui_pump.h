// Waiting on the GUI thread for a condition that posted work or another
// thread makes true.
#pragma once

#include <functional>

namespace qntest {

// Runs Qt's pending events until cond() holds; false after ten seconds.
// GUI thread only.
bool PumpUntil(const std::function<bool()>& cond);

} // namespace qntest
