// CQnGradientMagnitude: the built-in "GradientMagnitude" processor. Each
// processed pixel becomes a grey level measuring how fast the colour changes
// there, by the scheme chosen in its list: "Default", "Roberts", "Sobel" or
// "Cubic". Levels are limited at 255.
//
// Threads: Init, SetMethod and the records belong to the GUI thread;
// ProcessImage reads the list's current selection (an atomic of the dialog).
#pragma once

#include "ListChooserDlg.h"
#include "QnImage.h"
#include "QnImageProcessor.h"

class AFX_EXT_CLASS CQnGradientMagnitude : public CQnImageProcessor {
public:
    CQnGradientMagnitude();
    ~CQnGradientMagnitude() override;
    // Stores the method and selects it in the list when its window exists.
    void SetMethod(int method);
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;

    void DoDefault(CDib* image);
    void DoRoberts(CDib* image);
    void DoSobel(CDib* image);
    void DoCubic(CDib* image);
    CListChooserDlg& Chooser() { return m_chooser; }

private:
    void Select(int method);
    void Differences(CDib* image, int scheme);

    int m_iMethod;
    CQnImage<SQnRGB> m_matrix;
    CListChooserDlg m_chooser;
    CQnRgbDibTranslator m_translator;
};
