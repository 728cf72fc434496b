// One scan of a folder for plug-in libraries, shared by the rosters.
// Each roster keeps its own prompts and diagnostics (users and logs know
// them); only the walk itself is common.
#pragma once

#include "qnmfcgui.h"

#include <functional>

struct SQnDllScanTexts {
    const char* chooserPrompt; // asked for a folder when none is given
    const char* monitorText;   // shown in the progress monitor
    const char* lookingFor;    // "looking in %s for <this>\n"
    const char* testingLine;   // printed once the folder has been listed
    bool echoEachPath;         // "test --> <path>" before each library is tried
};

// Lists the folder's "*.so" files (sub-folders to `depth`, only the folder's
// own files are tried) and hands each full path and file name to `tryOne`.
// Returns how many files were listed, or 0 when the folder chooser was
// cancelled.
int QnScanFolderForDlls(const char* folder, const SQnDllScanTexts& texts, int depth,
                        const std::function<void(const CString& path, const CString& file)>& tryOne);
