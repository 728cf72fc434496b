// The geometry, crop and registration nodes of TavoGeometyProcessor.
//
// In place: "Rotate" (through an embedded image-library rotation), the flips
// and the mirrors. New image: "Zoom", "Resize", "Crop" (one input) and
// "Align" (two inputs). "Crop" and "Align" correct their settings in place
// against the frames they get, so the corrections are kept and saved.
#pragma once

#include "QnCadShapedProcessor.h"
#include "QnImage.h"
#include "QnIplProcessors.h"

#include <atomic>

class CQnCadZoomProcessor : public CQnCadShapedProcessor {
public:
    CQnCadZoomProcessor();
    void DrawSelf(CDC* pDC) override;
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    int m_nCenterX = 10;
    int m_nCenterY = 10;
    double m_dFactor = 2.0;

protected:
    bool ProcessCode() override;
};

class CQnCadResizeProcessor : public CQnCadShapedProcessor {
public:
    CQnCadResizeProcessor();
    void DrawSelf(CDC* pDC) override;
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    int m_nWidth = 160;
    int m_nHeight = 120;

protected:
    bool ProcessCode() override;
};

class CQnCadRotateProcessor : public CQnCadShapedProcessor {
public:
    CQnCadRotateProcessor();
    void DrawSelf(CDC* pDC) override;
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;
    CQnIplRotate& GetProcessor() { return m_rotate; }

protected:
    bool ProcessCode() override;

private:
    CQnIplRotate m_rotate;
};

class CQnCadHorizontalFlipProcessor : public CQnCadShapedProcessor {
public:
    CQnCadHorizontalFlipProcessor();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

class CQnCadVerticalFlipProcessor : public CQnCadShapedProcessor {
public:
    CQnCadVerticalFlipProcessor();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

// Folds: the left (top) half takes the mirror image of the right (bottom)
// half, W / 2 columns (H / 2 rows).
class CQnCadHorizontalMirrorProcessor : public CQnCadShapedProcessor {
public:
    CQnCadHorizontalMirrorProcessor();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

class CQnCadVerticalMirrorProcessor : public CQnCadShapedProcessor {
public:
    CQnCadVerticalMirrorProcessor();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

class CQnCadCropProcessor : public CQnCadShapedProcessor {
public:
    CQnCadCropProcessor();
    void DrawSelf(CDC* pDC) override;
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    CRect m_rect{0, 0, 10, 10};

protected:
    bool ProcessCode() override;
};

class CQnCadAlignImagesProcessor : public CQnCadShapedProcessor {
public:
    CQnCadAlignImagesProcessor();
    void DrawSelf(CDC* pDC) override;
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    int m_nStartX = 0;
    int m_nStartY = 0;
    int m_nRange = 2;

protected:
    bool ProcessCode() override;
};

// Matches A and B scan line by scan line over the shifts d = 0 .. W/2 - 1
// (B taken d columns to the left) and writes, for each pixel, the smallest
// window cost over d as grey: a matching cost, not the shift itself.
class CQnCadStereoDisparityProcessor : public CQnCadShapedProcessor {
public:
    CQnCadStereoDisparityProcessor();
    ~CQnCadStereoDisparityProcessor() override;
    void DrawSelf(CDC* pDC) override;
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;

    // The width the user edits and the document stores (GUI thread).
    int m_nWindowWidth = 5;
    // Set from the window width whenever it changes, construction included,
    // and read on the node's thread.
    int HalfWidth() const { return m_nHalfWidth.load(std::memory_order_relaxed); }
    void SetWindowWidth(int width);

protected:
    bool ProcessCode() override;

private:
    void Match(CDib* a, CDib* b, CDib* output);

    // Both tables: one row per shift, one column per x, rebuilt every frame.
    CQnImage<short> m_costTable;
    CQnImage<short> m_sumTable;
    std::atomic<int> m_nHalfWidth{2};
};

// The mirrors' fold, shared with the tests.
void QnFoldRows(CDibImage& image);
void QnFoldColumns(CDibImage& image);
