// The 17 arithmetic and logic nodes of TavoMathProcessor. No settings, no
// dialog: the node record is the base record only.
//
// "Negation", "Not" and "Scale" change their one frame in place by pixel
// index; the other fourteen combine the common top-left area of two frames
// by (x, y) into a new frame and delete both inputs.
#pragma once

#include "MathRules.h"
#include "QnCadShapedProcessor.h"

// One-input nodes.
class CQnCadNegationProcessor : public CQnCadShapedProcessor {
public:
    CQnCadNegationProcessor();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

class CQnCadNotProcessor : public CQnCadShapedProcessor {
public:
    CQnCadNotProcessor();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

class CQnCadScaleProcessor : public CQnCadShapedProcessor {
public:
    CQnCadScaleProcessor();
    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};

// Two-input nodes: Rule gives the channel rule, the key and the mark.
class CQnCadTwoInputMath : public CQnCadShapedProcessor {
public:
    void DrawSelf(CDC* pDC) override;

protected:
    explicit CQnCadTwoInputMath(const char* key);
    // The mark inside the triangle.
    virtual void DrawMark(CDC* pDC) = 0;

    // Takes both inputs, writes Combine<Rule> of them into a new frame on
    // output slot 0 (none when the common area is empty) and deletes them.
    template <class Rule> bool CombineInputs();
};

#define QN_MATH_TWO_INPUT_CLASS(Class)                                                                   \
    class Class : public CQnCadTwoInputMath {                                                            \
    public:                                                                                              \
        Class();                                                                                         \
                                                                                                         \
    protected:                                                                                           \
        bool ProcessCode() override;                                                                     \
        void DrawMark(CDC* pDC) override;                                                                \
    };

QN_MATH_TWO_INPUT_CLASS(CQnCadXorProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadAndProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadOrProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadAddProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadSubtractProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadAbsSubtractProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadMultiplyProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadDivProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadModProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadGreaterProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadLessProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadEqualProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadLeftShiftProcessor)
QN_MATH_TWO_INPUT_CLASS(CQnCadRightShiftProcessor)

#undef QN_MATH_TWO_INPUT_CLASS
