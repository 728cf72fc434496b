// The status text and the tool tip of a command: the parts of its string
// before and after the first line break. Private.
#pragma once

#include "qnmfcgui/resource.h"

#include <cstring>

// index 0: the text before the line break (the whole string without one);
// index 1: the text after it, up to a second line break (empty without one).
inline CString PromptPart(UINT id, int index)
{
    const char* s = QnFindString(nullptr, id);
    if (!s)
        return CString();
    const char* nl = std::strchr(s, '\n');
    if (index == 0)
        return nl ? CString(s).Left(static_cast<int>(nl - s)) : CString(s);
    if (!nl)
        return CString();
    const char* tip = nl + 1;
    const char* end = std::strchr(tip, '\n');
    return end ? CString(tip).Left(static_cast<int>(end - tip)) : CString(tip);
}
