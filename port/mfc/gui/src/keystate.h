// The modifier keys as the GUI thread last saw them, for GetKeyState and
// accelerators. Written by the host widgets on the GUI thread, readable
// from any thread. Private.
#pragma once

namespace qn::gui {

void SetKeyModifiers(bool shift, bool control, bool alt);

} // namespace qn::gui
