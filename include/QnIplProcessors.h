// The nineteen image-library processors of QnIntelIPL, exported so other
// libraries can hold them by value. Each owns its settings dialog (none for
// the transforms), which Init sets up and shows modeless; the processing
// thread reads the dialog's values at every frame.
#pragma once

#include "ColorTwistDlg.h"
#include "ConvolutionKernelDlg.h"
#include "FixedFiltersDlg.h"
#include "ParameterDlg.h"
#include "QnIplProcessor.h"
#include "RgbSliderDlg.h"
#include "SliderController.h"

// A processor whose one setting is a slider: Init sets the range, the start
// value and the title again and shows it; the record is the slider's.
class AFX_EXT_CLASS CQnIplSliderProcessor : public CQnIplProcessor {
public:
    bool Init() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    // Reads the slider once: the whole frame uses that value.
    bool ProcessImage(CDib* image) override;
    CSliderController& Dialog() { return m_dlg; }

protected:
    CQnIplSliderProcessor(const char* name, int nMin, int nMax, int start, const char* title);
    // The value of the frame being processed.
    int Value() const { return m_nFrameValue; }
    // A box of odd size anchored at its centre is the same upside down.
    bool OddBox() const { return m_nFrameValue % 2 != 0; }

    CSliderController m_dlg;

private:
    int m_nMin, m_nMax, m_nStart;
    int m_nFrameValue = 0;
    CString m_strTitle;
};

class AFX_EXT_CLASS CQnIplRotate : public CQnIplSliderProcessor {
public:
    CQnIplRotate();
    // Uncovered destination pixels stay white.
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    // Its operation fills the destination white first.
    bool FillsDestination() const override { return true; }
};

class AFX_EXT_CLASS CQnIplShear : public CQnIplProcessor {
public:
    CQnIplShear();
    bool Init() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    // Numbers the accepted text lacks count as 0.
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;
    CParameterDlg& Dialog() { return m_dlg; }

private:
    CParameterDlg m_dlg;
};

class AFX_EXT_CLASS CQnIplZoom : public CQnIplSliderProcessor {
public:
    CQnIplZoom();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;
};

class AFX_EXT_CLASS CQnIplBlur : public CQnIplSliderProcessor {
public:
    CQnIplBlur();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool SameUpsideDown() const override { return OddBox(); }
};

class AFX_EXT_CLASS CQnIplFixedFilters : public CQnIplProcessor {
public:
    CQnIplFixedFilters();
    bool Init() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;
    CFixedFiltersDlg& Dialog() { return m_dlg; }

protected:
    bool FillsDestination() const override { return true; }

private:
    CFixedFiltersDlg m_dlg;
};

class AFX_EXT_CLASS CQnIplMedianFilter : public CQnIplSliderProcessor {
public:
    CQnIplMedianFilter();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool SameUpsideDown() const override { return OddBox(); }
};

class AFX_EXT_CLASS CQnIplMaxFilter : public CQnIplSliderProcessor {
public:
    CQnIplMaxFilter();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
    bool SameUpsideDown() const override { return OddBox(); }
};

class AFX_EXT_CLASS CQnIplMinFilter : public CQnIplSliderProcessor {
public:
    CQnIplMinFilter();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
    bool SameUpsideDown() const override { return OddBox(); }
};

// Base of the four morphology processors: an iteration slider 1..10 titled
// by the subclass. Not offered by the plug-in's exports.
class AFX_EXT_CLASS CQnIplMorphological : public CQnIplSliderProcessor {
public:
    CQnIplMorphological();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    CQnIplMorphological(const char* name, const char* title);
    // A 3 x 3 square with edges replicated is the same upside down.
    bool SameUpsideDown() const override { return true; }
};

class AFX_EXT_CLASS CQnIplErode : public CQnIplMorphological {
public:
    CQnIplErode();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
};

class AFX_EXT_CLASS CQnIplDilate : public CQnIplMorphological {
public:
    CQnIplDilate();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
};

class AFX_EXT_CLASS CQnIplOpen : public CQnIplMorphological {
public:
    CQnIplOpen();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
};

class AFX_EXT_CLASS CQnIplClose : public CQnIplMorphological {
public:
    CQnIplClose();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
};

class AFX_EXT_CLASS CQnIplConvolution : public CQnIplProcessor {
public:
    CQnIplConvolution();
    bool Init() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    // Without a kernel (no Apply yet) the frame passes on unchanged.
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;
    CConvolutionKernelDlg& Dialog() { return m_dlg; }

protected:
    bool FillsDestination() const override { return true; }

private:
    CConvolutionKernelDlg m_dlg;
};

class AFX_EXT_CLASS CQnIplRealForwardFft2D : public CQnIplProcessor {
public:
    CQnIplRealForwardFft2D();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
};

class AFX_EXT_CLASS CQnIplRealInverseFft2D : public CQnIplProcessor {
public:
    CQnIplRealInverseFft2D();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
};

class AFX_EXT_CLASS CQnIplForwardDCT2D : public CQnIplProcessor {
public:
    CQnIplForwardDCT2D();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
};

class AFX_EXT_CLASS CQnIplInverseDCT2D : public CQnIplProcessor {
public:
    CQnIplInverseDCT2D();
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;

protected:
    bool FillsDestination() const override { return true; }
};

class AFX_EXT_CLASS CQnIplGrayScale2Color : public CQnIplProcessor {
public:
    CQnIplGrayScale2Color();
    ~CQnIplGrayScale2Color() override;
    bool Init() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;
    CRgbSliderDlg& Dialog() { return m_dlg; }

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
    // Pixel by pixel.
    bool SameUpsideDown() const override { return true; }

private:
    IplImage* m_pGrayImage;
    CRgbSliderDlg m_dlg;
};

class AFX_EXT_CLASS CQnIplColorTwist : public CQnIplProcessor {
public:
    CQnIplColorTwist();
    bool Init() override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    bool ProcessIplImage(IplImage* src, IplImage* dst) override;
    CColorTwistDlg& Dialog() { return m_dlg; }

protected:
    bool FillsDestination() const override { return true; }
    bool WorksInPlace() const override { return true; }
    // Pixel by pixel.
    bool SameUpsideDown() const override { return true; }

private:
    CColorTwistDlg m_dlg;
};
