// Built-in 3x3 neighbourhood filters of "BuildInIpClass": each inner pixel is
// computed channel by channel from its 3x3 neighbourhood of the frame as it
// came; the outermost rows and columns take the fresh (black) result plane.
//
// Threads: Init, SetMask and the records belong to the GUI thread;
// ProcessImage runs on the processing thread and owns the planes.
#pragma once

#include "MaskEditDlg.h"
#include "QnImageProcessor.h"

class AFX_EXT_CLASS CQnConvolutionProcessor : public CQnImageProcessor {
public:
    CQnConvolutionProcessor();
    ~CQnConvolutionProcessor() override;
    void SetMask(int* const mask, int divisor);
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CMaskEditDlg& MaskEditor() { return m_maskEditor; }

private:
    CMaskEditDlg m_maskEditor;
    CRgbImage m_source;
    CRgbImage m_result;
    int m_anMask[9];
    int m_nDivisor;
};

class AFX_EXT_CLASS CQnMeanProcessor : public CQnImageProcessor {
public:
    CQnMeanProcessor();
    ~CQnMeanProcessor() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;

private:
    CRgbImage m_source;
    CRgbImage m_result;
};

class AFX_EXT_CLASS CQnMedianProcessor : public CQnImageProcessor {
public:
    CQnMedianProcessor();
    ~CQnMedianProcessor() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    // Sorts the window's nine bytes ascending, in place.
    void Sort();
    unsigned char m_abWindow[9];

private:
    CRgbImage m_source;
    CRgbImage m_result;
};

class AFX_EXT_CLASS CQnMinProcessor : public CQnImageProcessor {
public:
    CQnMinProcessor();
    ~CQnMinProcessor() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    unsigned char FindMin();
    unsigned char m_abWindow[9];

private:
    CRgbImage m_source;
    CRgbImage m_result;
};

class AFX_EXT_CLASS CQnMaxProcessor : public CQnImageProcessor {
public:
    CQnMaxProcessor();
    ~CQnMaxProcessor() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    unsigned char FindMax();
    unsigned char m_abWindow[9];

private:
    CRgbImage m_source;
    CRgbImage m_result;
};
