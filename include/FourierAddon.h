// SpectrumAddon: the spectrum functions QnCore's ForwardFFT and InverseFFT
// processors call (linked at load time). Both have the form of an SIp run
// function: the image is changed in place, the console (which may be null)
// gets a line when there is nothing to work on. Any image size.
//
// Threads: no state of their own; several threads may run them at once on
// different images.
#pragma once

class CDibImage;
class CStdioEdit;

#define QN_SPECTRUM_EXPORT extern "C" __attribute__((visibility("default")))

// The image's grey levels as a centred log-magnitude spectrum, log(1 + |F|)
// scaled so the largest is 255; the zero frequency lands on (width / 2,
// height / 2). 1 when done, 0 for an image without pixels.
QN_SPECTRUM_EXPORT int ForwardFFT(CDibImage* image, CStdioEdit* console);

// Reads the grey levels as a centred magnitude spectrum of zero phase and
// writes the magnitude of its inverse transform, centred the same way and
// scaled so the largest is 255 (a black image stays black). Eight bits hold
// no phase, so this is no inverse of ForwardFFT's picture: it shows what the
// magnitudes alone make. 1 when done, 0 for an image without pixels.
QN_SPECTRUM_EXPORT int InverseFFT(CDibImage* image, CStdioEdit* console);
