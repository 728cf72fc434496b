// The width and height of the frames a built-in node makes. The GUI thread
// edits them while the node's processing thread reads them, so they are
// relaxed atomics; these helpers keep the store format and the dialog the
// same for every node that has such a size.
#pragma once

#include "qnmfc.h"

#include <atomic>

namespace qncad {

// Two ints, width first.
void SaveFrameSize(CArchive& ar, const std::atomic<int>& width, const std::atomic<int>& height);
void LoadFrameSize(CArchive& ar, std::atomic<int>& width, std::atomic<int>& height);
// Asks for a new size in CSizeDlg; GUI thread only. Cancel keeps the size.
void ConfigFrameSize(std::atomic<int>& width, std::atomic<int>& height);

} // namespace qncad
