// The filter nodes of TavoFilterProcessor.
//
// Thirteen wrappers hold one of QnCore's built-in image processors by value
// and hand it their frames in place. The configurable ones call the
// processor's Init at creation (its dialog shows at once and stays beside
// the graph), show it again from the properties dialog and store its record
// after the base record. The min, max, median and mean wrappers have no
// settings. "GrayscaleFilter" and "ColorFilter" do their own work.
#pragma once

#include "QnCadShapedProcessor.h"
#include "QnNeighbourhoodProcessors.h"
#include "QnPointProcessors.h"
#include "QnToneProcessors.h"

#include <atomic>
#include <cstdint>

// Which glyph a wrapper draws inside its frame.
enum class EFilterMark { Window, Step, Red, Green, Blue, Levels, Histogram, Plain };

template <class Processor> class CQnCadFilterNode : public CQnCadShapedProcessor {
public:
    bool SaveSelf(CArchive& ar) override
    {
        CQnCadProcessor::SaveSelf(ar);
        if (m_hasConfigDialog)
            m_processor.SaveConfig(ar);
        return true;
    }
    bool LoadSelf(CArchive& ar) override
    {
        CQnCadProcessor::LoadSelf(ar);
        if (m_hasConfigDialog)
            m_processor.LoadConfig(ar);
        return true;
    }
    bool ConfigSelf() override { return m_hasConfigDialog ? m_processor.Init() : CQnCadProcessor::ConfigSelf(); }
    void DrawSelf(CDC* pDC) override;
    Processor& GetProcessor() { return m_processor; }

protected:
    CQnCadFilterNode(const char* key, const char* description, bool configurable, EFilterMark mark,
                     bool narrow = false)
        : m_mark(mark), m_narrow(narrow)
    {
        m_description = description;
        m_hasConfigDialog = configurable;
        LayoutFixed(key, 1);
        if (configurable)
            m_processor.Init();
    }
    bool ProcessCode() override
    {
        CDib* frame = GetDibFromInputSlot(0);
        m_processor.ProcessImage(frame);
        PassOn(frame);
        return true;
    }

    Processor m_processor;

private:
    EFilterMark m_mark;
    bool m_narrow;
};

// Draws the frame (narrow with a pointed end for the median and mean
// filters) and the glyph, then the pins.
void DrawFilterGlyph(CQnCadShapedProcessor& node, CDC* pDC, const CRect& view, EFilterMark mark, bool narrow);

template <class Processor> void CQnCadFilterNode<Processor>::DrawSelf(CDC* pDC)
{
    DrawFilterGlyph(*this, pDC, m_viewRect, m_mark, m_narrow);
}

#define QN_FILTER_NODE(cls, processor)                       \
    class cls : public CQnCadFilterNode<processor> {         \
    public:                                                  \
        cls();                                               \
    };

QN_FILTER_NODE(CQnCadMinFilter, CQnMinProcessor)
QN_FILTER_NODE(CQnCadMaxFilter, CQnMaxProcessor)
QN_FILTER_NODE(CQnCadMedianFilter, CQnMedianProcessor)
QN_FILTER_NODE(CQnCadMeanFilter, CQnMeanProcessor)
QN_FILTER_NODE(CQnCadMaskFilter, CQnConvolutionProcessor)
QN_FILTER_NODE(CQnCadThresholdFilter, CQnThresholdProcessor)
QN_FILTER_NODE(CQnCadRedFilter, CQnRedFilter)
QN_FILTER_NODE(CQnCadGreenFilter, CQnGreenFilter)
QN_FILTER_NODE(CQnCadBlueFilter, CQnBlueFilter)
QN_FILTER_NODE(CQnCadHistogramEqualizeFilter, CQnHistogramEqualize)
QN_FILTER_NODE(CQnCadGammaCorrectionFilter, CQnGammaCorrection)
QN_FILTER_NODE(CQnCadRgbLevelFilter, CQnRgbLevel)
QN_FILTER_NODE(CQnCadRgbThresholdFilter, CQnRgbThreshold)

#undef QN_FILTER_NODE

// Grey through qnbase's own conversion, in place.
class CQnCadGrayscaleFilter : public CQnCadShapedProcessor {
public:
    CQnCadGrayscaleFilter();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

// Pixels exactly of the chosen 0x00BBGGRR colour turn black. Laid out and
// drawn by the base from its name. The colour is read on the node's thread
// and chosen on the GUI thread, hence the atomic.
class CQnRgbColorFilter : public CQnCadProcessor {
public:
    CQnRgbColorFilter();
    bool SaveSelf(CArchive& ar) override;
    bool LoadSelf(CArchive& ar) override;
    bool ConfigSelf() override;
    DWORD Colour() const { return m_colour.load(std::memory_order_relaxed); }
    void SetColour(DWORD colour) { m_colour.store(colour, std::memory_order_relaxed); }

protected:
    bool ProcessCode() override;

private:
    std::atomic<DWORD> m_colour{0};
};
