// CQnCadProcessor: the base of every node of a CAD graph. A node is a thread
// handler with numbered input and output pins, one image slot per pin, a
// rectangle on the canvas, an id number, a name that is also its class key,
// and a description.
//
// Threads:
// - QnProc, ProcessCode and the slots belong to the node's own thread while
//   the graph runs; the node takes no lock of its own, its links lock
//   themselves.
// - Everything else (layout, pins, hit tests, drawing, records) runs on the
//   GUI thread. The graph is not edited while it runs, so pins and
//   rectangles are only read concurrently.
// - FrameCount may be read from any thread.
// - RequestPipelineToStop only posts a message and is safe from the node's
//   thread.
//
// Ownership: a node is created and deleted only by the plug-in that made it
// (CQnCadProcessorDll). It never owns its links or its view window.
//
// ProcessCode contract (node thread, once per cycle):
// - On entry input slot i holds the frame taken from input pin i's link;
//   every output slot entry is NULL unless an earlier call that returned
//   false left a frame there.
// - Returning true: the input frames belong to ProcessCode, which deletes
//   each or passes it on by storing it in an output slot. Frames stored in
//   output slots are handed to the pins' links after the call.
// - Returning false: no input frame still in an input slot may have been
//   deleted; the base deletes them. Output slots are neither handed on nor
//   cleared.
// - A node without input pins (a source) is called every cycle without
//   waiting and makes its frames itself.
#pragma once

#include "QnCadTypes.h"
#include "QnImageSlot.h"
#include "QnThreadHandler.h"
#include "qnmfcgui.h"

#include <atomic>

class AFX_EXT_CLASS CQnCadProcessor : public CQnThreadHandler {
public:
    CQnCadProcessor();
    ~CQnCadProcessor() override;
    CQnCadProcessor(const CQnCadProcessor&) = delete;
    CQnCadProcessor& operator=(const CQnCadProcessor&) = delete;

    // Slot 2: every pin must be linked; clears the output slots.
    bool BeforeRun() override;

private:
    // Slot 5: the node's cycle loop.
    unsigned QnProc() override;

protected:
    // Slot 8.
    virtual bool ProcessCode() = 0;

public:
    // Slot 9: body, name and pins.
    virtual void DrawSelf(CDC* pDC);
    // Slots 10 and 11: the node record; derived classes append their fields.
    // Once the pin counts are fixed (FixPinCounts), a record whose counts
    // differ is damage: LoadSelf throws CArchiveException and changes nothing.
    virtual bool SaveSelf(CArchive& ar);
    virtual bool LoadSelf(CArchive& ar);
    // Slot 12: the node's configuration; the base shows nothing.
    virtual bool ConfigSelf();
    // Slot 13.
    virtual bool CanMouseResizeViewRect();
    // Slot 14: moves the node so that its top-left corner is point.
    virtual void SetViewPosition(CPoint& point);
    // Slot 15: the base does nothing.
    virtual void ResizeViewRect(CRect& rect);

protected:
    // Slot 16: one pin as a filled triangle with a short stem.
    virtual void DrawIoPin(CDC* pDC, CRect& rect, COLORREF color);

public:
    int NumberOfInputPin() const;
    int NumberOfOutputPin() const;
    int FrameCount() const;
    int& IdNumber();
    CRect& ViewRect();
    CRect GetResizeHandleRect() const;
    CString& GetDescription();
    bool HasConfigDialog() const;
    bool& RedrawAfterProcess();
    void SetViewWnd(CWnd* window);
    CWnd* GetViewWnd() const;

    // NULL frees the pin. Refused (false, with a line on standard error)
    // out of range, or when the pin holds a link and link is not NULL.
    bool SetInputPinLinkQueue(int pinNo, CQnCadLink* link);
    bool SetOutputPinLinkQueue(int pinNo, CQnCadLink* link);
    // By type; a type other than eInputPin/eOutputPin gives false silently.
    bool SetPinLinkQueue(EAreaType type, int pinNo, CQnCadLink* link);
    bool IsPinLinked(EAreaType type, int pinNo);
    CQnCadLink* GetPinLink(EAreaType type, int pinNo);
    // Out of range: pin 0's square. A node without pins of that kind gets a
    // shared empty square instead.
    CRect& InputPinRect(int pinNo);
    CRect& OutputPinRect(int pinNo);
    // Another type: the view rectangle.
    CRect& PinRect(EAreaType type, int pinNo);

    // NULL when the point is outside the view rectangle (right and bottom
    // edges excluded); otherwise the node's own record: resize handle before
    // input pins before output pins before the body.
    SQnPointQuery* QueryPoint(CPoint& point);

    // For classes whose pins are set by the class (the built-in nodes): the
    // current counts are the only ones a record may hold.
    void FixPinCounts() { m_bFixedPinCounts = true; }

    // Runs CQnCadProcessorPropertiesDlg modally without a parent; its result
    // does not matter. GUI thread.
    void ShowPropertiesDialog();

protected:
    // Names and lays out the node from the size of its name in
    // "Times New Roman" 20.
    void Setup(const char* name, const char* description, int nIn, int nOut);
    void SetNumberOfInputOutputPin(int nIn, int nOut);
    void SetInputPinRect(int pinNo, CRect& rect);
    void SetOutputPinRect(int pinNo, CRect& rect);
    CDib* GetDibFromInputSlot(int pinNo);
    bool SetDibToOutputSlot(int pinNo, CDib* frame);
    // Canvas coordinates into window coordinates of the view window: minus
    // the scroll position when the view is a CScrollView, then normalised.
    // Unchanged without a view window.
    void RecalcDrawingRect(CRect& rect);
    // Posts WM_USER+1 (0, 0) to the view window when it is a live window.
    void RequestPipelineToStop();

private:
    // The two halves of a cycle.
    bool RemoveInputQueue();
    void AddOutputQueue();
    void ResizePins(int nIn, int nOut);
    void FreeSlotFrames();

protected:
    int m_idNumber;
    std::atomic<int> m_frameCount;
    CRect m_viewRect;
    SQnPointQuery m_pointQuery;
    CArray<SQnCadIoPin, const SQnCadIoPin&> m_inputPins;
    CArray<SQnCadIoPin, const SQnCadIoPin&> m_outputPins;
    CWnd* m_pWndView;
    bool m_hasConfigDialog;
    bool m_redrawAfterProcess;
    CRect m_resizeHandleRect;
    CQnImageSlot m_inputSlot;
    CQnImageSlot m_outputSlot;
    CString m_description;

private:
    bool m_bFixedPinCounts = false;
    // Set while ProcessCode runs; still set after it threw or faulted.
    bool m_bInProcessCode = false;
};
