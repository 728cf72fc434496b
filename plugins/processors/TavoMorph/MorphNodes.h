// The four morphology nodes of TavoMorph. Each holds one image-library
// morphology processor by value: creating the node shows that processor's
// iteration slider (Init), its frames go through the processor in place,
// and its record is the base record followed by the slider's record. The
// nodes have no configuration of their own (the properties dialog offers
// none); the slider stays open beside the graph.
#pragma once

#include "QnCadShapedProcessor.h"
#include "QnIplProcessors.h"

template <class Processor> class CQnCadMorphNode : public CQnCadShapedProcessor {
public:
    bool SaveSelf(CArchive& ar) override
    {
        CQnCadProcessor::SaveSelf(ar);
        m_processor.SaveConfig(ar);
        return true;
    }
    bool LoadSelf(CArchive& ar) override
    {
        CQnCadProcessor::LoadSelf(ar);
        m_processor.LoadConfig(ar);
        return true;
    }
    Processor& GetProcessor() { return m_processor; }

protected:
    explicit CQnCadMorphNode(const char* key)
    {
        LayoutFixed(key, 1);
        m_processor.Init();
    }
    bool ProcessCode() override
    {
        CDib* frame = GetDibFromInputSlot(0);
        m_processor.ProcessImage(frame);
        PassOn(frame);
        return true;
    }
    // The frame, an outer shape and the inner one filled dark grey.
    void DrawMorph(CDC* pDC, bool outerIsRect, bool innerIsRect);

    Processor m_processor;
};

class CQnCadErodeProcessor : public CQnCadMorphNode<CQnIplErode> {
public:
    CQnCadErodeProcessor();
    void DrawSelf(CDC* pDC) override;
};

class CQnCadDilateProcessor : public CQnCadMorphNode<CQnIplDilate> {
public:
    CQnCadDilateProcessor();
    void DrawSelf(CDC* pDC) override;
};

class CQnCadOpenProcessor : public CQnCadMorphNode<CQnIplOpen> {
public:
    CQnCadOpenProcessor();
    void DrawSelf(CDC* pDC) override;
};

class CQnCadCloseProcessor : public CQnCadMorphNode<CQnIplClose> {
public:
    CQnCadCloseProcessor();
    void DrawSelf(CDC* pDC) override;
};

template <class Processor> void CQnCadMorphNode<Processor>::DrawMorph(CDC* pDC, bool outerIsRect, bool innerIsRect)
{
    DrawRectFrame(pDC);
    const int x = m_viewRect.left, y = m_viewRect.top;
    if (outerIsRect)
        pDC->Rectangle(x + 13, y + 3, x + 30, y + 21);
    else
        pDC->Ellipse(x + 13, y + 3, x + 30, y + 21);
    CGdiObject* previous = pDC->SelectStockObject(DKGRAY_BRUSH);
    const HGDIOBJ previousBrush = previous != NULL ? previous->GetSafeHandle() : NULL;
    if (innerIsRect)
        pDC->Rectangle(x + 17, y + 7, x + 26, y + 17);
    else
        pDC->Ellipse(x + 17, y + 7, x + 26, y + 17);
    if (previousBrush != NULL)
        pDC->SelectObject(previousBrush);
    DrawPins(pDC);
}
