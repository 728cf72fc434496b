// Built-in geometry processors of "BuildInIpClass": the two mirror folds,
// the two flips and the rotation, and the processors that hand the frame to
// a function of a library QnCore links (spectra and thinning). Only the
// rotation has settings (its angle slider).
#pragma once

#include "QnImageProcessor.h"
#include "SliderController.h"

#define QN_MEMBERLESS_PROCESSOR(cls)                      \
    class AFX_EXT_CLASS cls : public CQnImageProcessor {  \
    public:                                               \
        cls();                                            \
        cls(const cls& other);                            \
        cls& operator=(const cls& other);                 \
        ~cls() override;                                  \
        bool Init() override;                             \
        bool ProcessImage(CDib* image) override;          \
    };

// The top h / 2 rows take the bottom ones, mirrored.
QN_MEMBERLESS_PROCESSOR(CQnVerticalMirrorProcessor)
// Upside down.
QN_MEMBERLESS_PROCESSOR(CQnVerticalFlipProcessor)
// The left w / 2 columns take the right ones, mirrored.
QN_MEMBERLESS_PROCESSOR(CQnHorizontalMirrorProcessor)
// Left and right exchanged.
QN_MEMBERLESS_PROCESSOR(CQnHorizontalFlipProcessor)
// Forward spectrum of the grey levels (SpectrumAddon's ForwardFFT).
QN_MEMBERLESS_PROCESSOR(CQnForwardFFT)
// The grey levels read as a spectrum, transformed back (SpectrumAddon).
QN_MEMBERLESS_PROCESSOR(CQnInverseFFT)
// Bright shapes thinned to their skeleton (ThinningAddon's Skeleton).
QN_MEMBERLESS_PROCESSOR(CQnSkeletonImageProcessor)

// Rotated about the centre by the slider's angle (WarpAddon's
// RotateWithAngle). ProcessImage reads the slider's value, which the GUI
// thread may move at any time.
class AFX_EXT_CLASS CQnRotateImageProcessor : public CQnImageProcessor {
public:
    CQnRotateImageProcessor();
    ~CQnRotateImageProcessor() override;
    // The initial value only: the slider takes it at the next Init.
    void SetAngle(int angle);
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CSliderController& Slider() { return m_slider; }

private:
    int m_nInitAngle;
    CSliderController m_slider;
};
