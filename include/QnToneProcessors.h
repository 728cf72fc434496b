// Built-in tone curves and histogram operations of "BuildInIpClass": channel
// values mapped through a table or a whole-frame statistic.
//
// Threads: Init, the setters and the records belong to the GUI thread.
// ProcessImage runs on the processing thread; it reads the sliders' current
// values (atomics) and owns the tables, which only it rebuilds.
#pragma once

#include "QnImageProcessor.h"
#include "SliderController.h"

#include <cstdint>

// Every pixel but pure red shifts its three channels by brightness plus a
// sine table of its green value scaled by the contrast, limited to 0..255.
class AFX_EXT_CLASS CQnBrightnessProcessor : public CQnImageProcessor {
public:
    CQnBrightnessProcessor();
    ~CQnBrightnessProcessor() override;
    void SetValue(int brightness, int contrast);
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CSliderController& BrightnessSlider() { return m_brightnessSlider; }
    CSliderController& ContrastSlider() { return m_contrastSlider; }
    // The offset the table holds for green value g (for tests).
    int TableEntry(int g) const { return m_anContrastTable[g & 0xFF]; }

private:
    int m_anContrastTable[256];
    int m_nBrightnessInit;
    int m_nContrastInit;
    int m_nTableContrast;
    CSliderController m_brightnessSlider;
    CSliderController m_contrastSlider;
};

// Each channel through pow(c / 255, (100 - slider) / 100) x 255.
class AFX_EXT_CLASS CQnGammaCorrection : public CQnImageProcessor {
public:
    CQnGammaCorrection();
    ~CQnGammaCorrection() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CSliderController& Slider() { return m_slider; }

private:
    void BuildTable(double gamma);

    unsigned char m_abGammaTable[256];
    double m_dTableGamma;
    CSliderController m_slider;
};

// Moves every pixel towards the equalised green level, by strength / 10.
class AFX_EXT_CLASS CQnHistogramEqualize : public CQnImageProcessor {
public:
    CQnHistogramEqualize();
    ~CQnHistogramEqualize() override;
    void SetStrength(int strength);
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CSliderController& Slider() { return m_slider; }

private:
    CSliderController m_slider;
    int m_nStrengthInit;
    // 64-bit, so cumulative x 256 never overflows whatever the frame size.
    std::int64_t m_anCumulative[256];
};

// Stretches each channel so that its smallest value becomes 0 and its
// largest 255.
class AFX_EXT_CLASS CQnColorStretch : public CQnImageProcessor {
public:
    CQnColorStretch();
    CQnColorStretch(const CQnColorStretch& other);
    CQnColorStretch& operator=(const CQnColorStretch& other);
    ~CQnColorStretch() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
};
