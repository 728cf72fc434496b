// Small helpers the built-in processors and SIp functions share.
#pragma once

#include "SliderController.h"
#include "qnbase.h"

namespace qnbuiltin {

inline bool Usable(CDib* image) { return image != NULL && image->IsValid(); }

// Channel byte of a 0x00BBGGRR value at `shift` (0 red, 8 green, 16 blue).
inline int Channel(DWORD v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

inline int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The processor's slider dialog on its range and value; true when the user
// took the value.
inline bool ShowSlider(CSliderController& slider, int minimum, int maximum, int value, const char* title)
{
    slider.SetRange(minimum, maximum);
    slider.SetValue(value);
    slider.SetTitle(title);
    return slider.DoModeless(NULL) == 1;
}

} // namespace qnbuiltin
