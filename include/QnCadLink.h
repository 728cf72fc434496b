// CQnCadLink: an image queue from one output pin of a node to one input pin
// of another, with both ends, an id number and a colour; it draws itself as
// a curve between the two pins and answers hit tests.
//
// Threads: the queue part is shared by the producing and the consuming node
// threads and locks itself. Link, the destructor, QueryPoint and DrawSelf
// run on the GUI thread; the ends do not change while the graph runs.
//
// Ownership: the pipeline creates and deletes links. A link does not own
// the nodes at its ends; deleting it frees the pins at both ends and the
// frames still queued.
//
// Either end may be the output pin: frames flow from the node whose output
// pin is at one end to the node whose input pin is at the other.
#pragma once

#include "QnCadTypes.h"
#include "QnImageQueue.h"
#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnCadLink : public CQnImageQueue {
public:
    CQnCadLink();
    ~CQnCadLink() override;

    // Copies both ends, then enters the link into the source's pin and the
    // destination's pin (by pin type). Refusals of the pins are reported on
    // standard error and leave that pin as it was.
    void Link(SQnCadLinkInfo* source, SQnCadLinkInfo* destination);

    SQnCadLinkInfo* Source();
    SQnCadLinkInfo* Destination();
    int& IdNumber();
    void SetColor(COLORREF color);
    COLORREF GetColor() const;

    // By id numbers of the end nodes; both ends must be set.
    bool IsLinkOf(CQnCadProcessor* processor);
    bool IsOutputFrom(CQnCadProcessor* processor);
    bool IsInputTo(CQnCadProcessor* processor);

    // Never NULL; the record's hit flag tells. A point within 3 pixels of
    // the curve DrawSelf draws hits.
    SQnPointQuery* QueryPoint(CPoint& point);
    virtual void DrawSelf(CDC* pDC);
    void ShowPropertiesDialog();

private:
    // The square of one end, or NULL when the end's pin does not exist.
    static CRect* EndRect(SQnCadLinkInfo& end);
    // The four Bezier points of the drawn curve; false without both ends.
    bool Curve(POINT curve[4]);

    SQnPointQuery m_pointQuery;
    SQnCadLinkInfo m_source;
    SQnCadLinkInfo m_destination;
    int m_idNumber;
    COLORREF m_color;
};
