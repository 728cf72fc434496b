// CQnCadShapedProcessor: what the fixed-layout nodes of the processor
// plug-ins share. It adds no fields and overrides no slot; it only gives the
// node classes the common layout, the common drawing steps and the two ways
// a ProcessCode treats its frames.
//
// Layout (canvas coordinates before placement): view (0, 0, 42, 24), output
// pin (34, 8, 42, 16), one input at (0, 8, 8, 16) or two at (0, 0, 8, 8) and
// (0, 16, 8, 24); the resize handle stays empty.
//
// Threads: layout and drawing on the GUI thread; the frame helpers on the
// node's thread inside ProcessCode.
#pragma once

#include "QnCadProcessor.h"
#include "qnbase.h"

class CQnCadShapedProcessor : public CQnCadProcessor {
protected:
    // Names the node, gives it nIn inputs and one output and lays it out.
    void LayoutFixed(const char* key, int nIn);

    // Drawing steps, coordinates relative to the view's top-left corner.
    // The frame of the math nodes: a triangle outline pointing right.
    void DrawTriangleFrame(CDC* pDC);
    // The frame of the other nodes: a rectangle drawn with the current
    // pen and brush; right narrower than 33 for the median and mean filters.
    void DrawRectFrame(CDC* pDC, int right = 33);
    // Text with a transparent background; the old mode is restored.
    void DrawTextMark(CDC* pDC, int x, int y, const char* text);
    void DrawLine(CDC* pDC, int x0, int y0, int x1, int y1);
    // Output pin in blue, then the input pins in red, pin 0 first.
    void DrawPins(CDC* pDC);

    // In place: the frame goes on to output slot 0 as it is.
    void PassOn(CDib* frame);
    // New image: a 24-bit frame of width x height, or NULL when it cannot be
    // made (no side may be 0); the caller fills it and hands it to PassOn.
    static CDib* NewFrame(int width, int height);
    // Deletes the frames of every input slot and empties the slots.
    void DeleteInputs();
};
