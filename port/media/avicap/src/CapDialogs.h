// The driver dialogs of a capture window: video source (the device's
// controls), video format (its formats and sizes) and compression (only
// full uncompressed frames). A hook set with QnCapSetDialogHook answers
// them instead of a window. GUI thread.
#pragma once

#include "qnmfcgui.h"

#include <linux/videodev2.h>

#include <string>
#include <vector>

namespace qncap {

struct Control {
    __u32 id;
    std::string name;
    int minimum, maximum, value;
};

struct FormatChoice {
    __u32 fourcc;
    __u32 width, height;
    std::string text;
};

// True with the control chosen and its new value; false: cancelled.
bool AskControl(CWnd* owner, const std::vector<Control>& controls, int* chosen, int* value);
// The chosen line, -1 when cancelled.
int AskFormat(CWnd* owner, const std::vector<FormatChoice>& choices, int current);
bool AskCompression(CWnd* owner);

} // namespace qncap
