/*
 * Saves, loads and edits the frame width and height of built-in nodes, all through relaxed loads
 * and stores of the two atomics.
 */
#include "QnCadFrameSize.h"

#include "SizeDlg.h"

namespace qncad {

void SaveFrameSize(CArchive& ar, const std::atomic<int>& width, const std::atomic<int>& height) {
    ar << width.load(std::memory_order_relaxed) << height.load(std::memory_order_relaxed);
}

void LoadFrameSize(CArchive& ar, std::atomic<int>& width, std::atomic<int>& height) {
    int w = 0, h = 0;
    // Read in the order SaveFrameSize writes them: width, then height.
    ar >> w >> h;
    width.store(w, std::memory_order_relaxed);
    height.store(h, std::memory_order_relaxed);
}

void ConfigFrameSize(std::atomic<int>& width, std::atomic<int>& height) {
    CSizeDlg dlg;
    // The dialog holds unsigned fields, so the values are cast on the way in and back to int on
    // the way out.
    dlg.m_nWidth = static_cast<UINT>(width.load(std::memory_order_relaxed));
    dlg.m_nHeight = static_cast<UINT>(height.load(std::memory_order_relaxed));
    // The dialog's range check keeps both within 1..30000.
    if (dlg.DoModal() == IDOK) {
        width.store(static_cast<int>(dlg.m_nWidth), std::memory_order_relaxed);
        height.store(static_cast<int>(dlg.m_nHeight), std::memory_order_relaxed);
    }
}

} // namespace qncad
