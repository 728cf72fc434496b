/*
 * Each constructor gives its node the key used for the fixed layout, and each DrawSelf picks the
 * icon's shapes: Erode draws a rectangle around an ellipse, Dilate an ellipse around a rectangle,
 * Open two rectangles, Close two ellipses.
 */
#include "MorphNodes.h"

CQnCadErodeProcessor::CQnCadErodeProcessor() : CQnCadMorphNode("Erode") {}
void CQnCadErodeProcessor::DrawSelf(CDC* pDC) { DrawMorph(pDC, true, false); }

CQnCadDilateProcessor::CQnCadDilateProcessor() : CQnCadMorphNode("Dilate") {}
void CQnCadDilateProcessor::DrawSelf(CDC* pDC) { DrawMorph(pDC, false, true); }

CQnCadOpenProcessor::CQnCadOpenProcessor() : CQnCadMorphNode("Open") {}
void CQnCadOpenProcessor::DrawSelf(CDC* pDC) { DrawMorph(pDC, true, true); }

CQnCadCloseProcessor::CQnCadCloseProcessor() : CQnCadMorphNode("Close") {}
void CQnCadCloseProcessor::DrawSelf(CDC* pDC) { DrawMorph(pDC, false, false); }
