/*
 * Records the context's selected objects and text settings, to compare before and after a draw.
 */
#include "canvas.h"

DcState::DcState(CDC* dc)
    : pen(dc->GetCurrentPen()->GetSafeHandle()), brush(dc->GetCurrentBrush()->GetSafeHandle()),
      font(dc->GetCurrentFont()->GetSafeHandle()), bkMode(dc->GetBkMode()),
      textColor(dc->GetTextColor()), bkColor(dc->GetBkColor()) {}
