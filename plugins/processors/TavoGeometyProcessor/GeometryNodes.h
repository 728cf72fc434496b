// The geometry, crop and registration nodes of TavoGeometyProcessor.
//
// In place: "Rotate" (through an embedded image-library rotation), the flips
// and the mirrors. New image: "Zoom", "Resize", "Crop" (one input) and
// "Align" (two inputs). "Crop" and "Align" correct their settings in place
// against the frames they get, so the corrections are kept and saved.
#pragma once

#include "QnCadShapedProcessor.h"
#include "QnIplProcessors.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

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

    // The largest N a document or the dialog can set; a negative N tries no
    // shift and is kept as -1. Whatever N, the search never leaves the
    // frame: at most (2W - 1) x (2H - 1) shifts.
    static constexpr int kMaxRange = 4096;
    static int ClampRange(int range);

    // The start (X, Y) and the range N. The dialog and a load write them on
    // the GUI thread while the node's thread searches, which takes them
    // whole, under the lock, once a frame: a frame never mixes two answers
    // of the dialog.
    struct SSettings {
        int startX = 0;
        int startY = 0;
        int range = 2;
    };
    SSettings Settings() const;
    // As given: the range is clamped where a document or the dialog gives
    // it, not here.
    void SetSettings(const SSettings& settings);

protected:
    bool ProcessCode() override;

private:
    mutable std::mutex m_settingsLock;
    SSettings m_settings;
    // The grey levels of the compared parts, kept between frames.
    std::vector<BYTE> m_greyA;
    std::vector<BYTE> m_greyB;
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
    // False when a stop was asked for before the last scan line was done.
    bool Match(CDib* a, CDib* b, CDib* output);
    // The smallest window cost of each x of the row in m_greyA / m_greyB
    // into m_best; the lanes form only on machines with SSE2.
    void MatchRowPlain(int w, int half);
    void MatchRowLanes(int w, int half);

    // Row buffers, kept between frames: the grey rows, B reversed, the
    // running sums (per x, or per x and eight shifts) and the minima.
    std::vector<short> m_greyA;
    std::vector<short> m_greyB;
    std::vector<short> m_reversedB;
    std::vector<std::uint16_t> m_sums;
    std::vector<short> m_laneSums;
    std::vector<short> m_laneBest;
    std::vector<short> m_best;
    std::atomic<int> m_nHalfWidth{2};
};

// The mirrors' fold, shared with the tests.
void QnFoldRows(CDibImage& image);
void QnFoldColumns(CDibImage& image);

// Whether the row loops may use their SSE2 forms (the default where the
// machine has them); the tests run both forms on the same frames.
void QnGeometryUseVectorRows(bool use);
