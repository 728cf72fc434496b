/*
 * Node with four inputs and one output that tiles four frames into one two-by-two picture of a
 * configurable size, 160x120 by default. The size is held in atomics read once per frame, saved
 * after the base class's data and set through the shared frame-size dialog.
 */
#include "QnCadFrameCombiner.h"

#include "QnCadBuildInRegistry.h"
#include "QnCadFrameSize.h"
#include "qnbase.h"

QN_CAD_BUILDIN_CLASS("FrameCombiner", CQnCadFrameCombiner);

CQnCadFrameCombiner::CQnCadFrameCombiner() : m_width(160), m_height(120) {
    Setup("FrameCombiner", "Combine 4 Frames into 1 Frame", 4, 1);
    m_hasConfigDialog = true;
}

CQnCadFrameCombiner::~CQnCadFrameCombiner() {}

bool CQnCadFrameCombiner::ProcessCode() {
    const int width = m_width.load(std::memory_order_relaxed);
    const int height = m_height.load(std::memory_order_relaxed);
    CDib* combined = new CDib;
    if (combined->Create24Bits(width, height)) {
        // The halves round down, so an odd size leaves its last column or row unpainted: 161 wide
        // gives tiles at 0..80 and 80..160.
        const int hw = width / 2;
        const int hh = height / 2;
        CRect tiles[4] = {CRect(0, 0, hw, hh), CRect(hw, 0, 2 * hw, hh), CRect(0, hh, hw, 2 * hh),
                          CRect(hw, hh, 2 * hw, 2 * hh)};
        CDibDC dc(NULL, combined);
        if (dc.GetSafeHdc() != NULL) {
            for (int i = 0; i < 4; ++i)
                GetDibFromInputSlot(i)->Draw(&dc, tiles[i]);
        }
    }
    SetDibToOutputSlot(0, combined);
    // The inputs are cleared from their slots only after all four are drawn; the output is the new
    // picture, not any input.
    m_inputSlot.ClearAll(false);
    return true;
}

bool CQnCadFrameCombiner::SaveSelf(CArchive& ar) {
    CQnCadProcessor::SaveSelf(ar);
    qncad::SaveFrameSize(ar, m_width, m_height);
    return true;
}

bool CQnCadFrameCombiner::LoadSelf(CArchive& ar) {
    CQnCadProcessor::LoadSelf(ar);
    qncad::LoadFrameSize(ar, m_width, m_height);
    return true;
}

bool CQnCadFrameCombiner::ConfigSelf() {
    qncad::ConfigFrameSize(m_width, m_height);
    return true;
}
