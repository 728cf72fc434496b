// The dialogs of the sample set: adding an image (a pasted one, or from the
// network view) to a class, the thumbnail size, and the sample file.
#pragma once

#include "KivoUtil.h"

class CKivoDoc;
struct CSampleImage;

class CAddImageToClassDlg : public CKivoDialog {
public:
    CAddImageToClassDlg(CKivoDoc* pDoc, CSampleImage* pImage, int presetClass = -1, CWnd* pParent = nullptr);

    CKivoDoc* m_pDoc;
    CSampleImage* m_pImage;
    int m_presetClass;
    CString m_fileName;
    int m_selectedClass = -1;
    CString m_currentDir;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnPaint();
    void OnSelchangeClassList();
    void OnBrowseFile();
    void OnBrowseDir();
    DECLARE_MESSAGE_MAP()
};

// Largest thumbnail side the sample view draws.
constexpr int kKivoMaxThumbnailSide = 2048;

class CImageSizeDlg : public CKivoDialog {
public:
    explicit CImageSizeDlg(CWnd* pParent = nullptr);
    int m_width = 50;
    int m_height = 80;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

class CKivoSample;

class CSampleFileGeneratorDlg : public CKivoDialog {
public:
    CSampleFileGeneratorDlg(std::vector<CKivoSample*>* pClasses, CWnd* pParent = nullptr);
    std::vector<CKivoSample*>* m_pClasses;
    int m_width = 50;
    int m_height = 80;

protected:
    BOOL OnInitDialog() override;
    void OnBrowse();
    void OnGenerate();
    DECLARE_MESSAGE_MAP()
};
