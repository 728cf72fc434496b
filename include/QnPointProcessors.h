// Built-in point operations of "BuildInIpClass": each pixel changes from its
// own value alone (AddNoises overwrites random pixels). Every class works as
// a library-made processor and as a plain member object (filter nodes embed
// them by value).
//
// Threads: Init, SetValue and the records belong to the GUI thread;
// ProcessImage runs on the processing thread and reads the dialog's current
// values (atomics of the dialog) afresh for each frame.
#pragma once

#include "QnImageProcessor.h"
#include "RgbLevelDlg.h"
#include "RgbSliderDlg.h"
#include "SliderController.h"

class AFX_EXT_CLASS CQnIdentityProcessor : public CQnImageProcessor {
public:
    CQnIdentityProcessor();
    CQnIdentityProcessor(const CQnIdentityProcessor& other);
    CQnIdentityProcessor& operator=(const CQnIdentityProcessor& other);
    ~CQnIdentityProcessor() override;

    bool Init() override;
    // Leaves every byte as it is.
    bool ProcessImage(CDib* image) override;
};

class AFX_EXT_CLASS CQnNegationProcessor : public CQnImageProcessor {
public:
    CQnNegationProcessor();
    CQnNegationProcessor(const CQnNegationProcessor& other);
    CQnNegationProcessor& operator=(const CQnNegationProcessor& other);
    ~CQnNegationProcessor() override;

    bool Init() override;
    // Every pixel becomes 0xFFFFFF minus its value.
    bool ProcessImage(CDib* image) override;
};

class AFX_EXT_CLASS CQnGrayScaleProcessor : public CQnImageProcessor {
public:
    CQnGrayScaleProcessor();
    CQnGrayScaleProcessor(const CQnGrayScaleProcessor& other);
    CQnGrayScaleProcessor& operator=(const CQnGrayScaleProcessor& other);
    ~CQnGrayScaleProcessor() override;

    bool Init() override;
    bool ProcessImage(CDib* image) override;
};

// The slider classes: the slider's record is their settings record.
#define QN_SLIDER_PROCESSOR_MEMBERS                      \
public:                                                  \
    bool SaveConfig(CArchive& ar) override;              \
    bool LoadConfig(CArchive& ar) override;              \
    CSliderController& Slider() { return m_slider; }     \
                                                         \
private:                                                 \
    CSliderController m_slider;

// Each channel below the slider's value becomes 0, the others 255.
class AFX_EXT_CLASS CQnThresholdProcessor : public CQnImageProcessor {
public:
    CQnThresholdProcessor();
    ~CQnThresholdProcessor() override;
    // The initial value; also the slider's value when its window exists.
    void SetValue(int v);
    bool Init() override;
    bool ProcessImage(CDib* image) override;

private:
    int m_nInitValue;
    QN_SLIDER_PROCESSOR_MEMBERS
};

// width x p by height x p pixels of random colour, p = slider / 100.
class AFX_EXT_CLASS CQnAddNoiseProcessor : public CQnImageProcessor {
public:
    CQnAddNoiseProcessor();
    ~CQnAddNoiseProcessor() override;
    void SetValue(int v);
    bool Init() override;
    bool ProcessImage(CDib* image) override;

private:
    int m_nInitValue;
    QN_SLIDER_PROCESSOR_MEMBERS
};

// Every non-black pixel loses the slider's value from each channel.
class AFX_EXT_CLASS CQnDarkenProcessor : public CQnImageProcessor {
public:
    CQnDarkenProcessor();
    ~CQnDarkenProcessor() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    QN_SLIDER_PROCESSOR_MEMBERS
};


class AFX_EXT_CLASS CQnRedFilter : public CQnImageProcessor {
public:
    CQnRedFilter();
    ~CQnRedFilter() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    QN_SLIDER_PROCESSOR_MEMBERS
};

class AFX_EXT_CLASS CQnGreenFilter : public CQnImageProcessor {
public:
    CQnGreenFilter();
    ~CQnGreenFilter() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    QN_SLIDER_PROCESSOR_MEMBERS
};

class AFX_EXT_CLASS CQnBlueFilter : public CQnImageProcessor {
public:
    CQnBlueFilter();
    ~CQnBlueFilter() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    QN_SLIDER_PROCESSOR_MEMBERS
};

// Adds the dialog's red, green and blue offsets, limited to 0..255.
class AFX_EXT_CLASS CQnRgbLevel : public CQnImageProcessor {
public:
    CQnRgbLevel();
    ~CQnRgbLevel() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CRgbLevelDlg& Dialog();

private:
    CRgbLevelDlg m_dialog;
};

// Each channel below its slider becomes 0, the others 255.
class AFX_EXT_CLASS CQnRgbThreshold : public CQnImageProcessor {
public:
    CQnRgbThreshold();
    ~CQnRgbThreshold() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CRgbSliderDlg& Dialog();

private:
    CRgbSliderDlg m_dialog;
};
