// The small records of the CAD model: hit areas and pin types, a hit-test
// result, one pin of a node and one end of a link.
//
// EAreaType values are stored in documents as pin types (2 input, 3 output);
// its underlying type is int, so any value read from a file can be held and
// checked.
// All of these are plain values; none owns what it points to.
#pragma once

#include "qnmfcgui.h"

class CQnCadProcessor;
class CQnCadLink;

enum EAreaType : int {
    eNothing = 0,
    eProcessor = 1,
    eInputPin = 2,
    eOutputPin = 3,
    eResizeHandle = 4,
    eLink = 5,
};

// Every node and every link owns one and hands out its address; the record
// stays valid as long as its owner and changes with the owner's next query.
struct SQnPointQuery {
    CQnCadProcessor* m_pProcessor = NULL; // set for node hits only
    CQnCadLink* m_pLink = NULL;           // set for link hits only
    bool m_bHit = false;
    EAreaType m_area = eNothing;
    int m_pinNumber = -1; // for eInputPin and eOutputPin

    void InvalidIt() { *this = SQnPointQuery(); }
};

// One pin: the link serving it (NULL when free) and its square in canvas
// coordinates.
struct SQnCadIoPin {
    CQnCadLink* m_pLink = NULL;
    CRect m_rect;

    CQnCadLink* Queue() const { return m_pLink; }
};

// One end of a link.
struct SQnCadLinkInfo {
    CQnCadProcessor* m_pProcessor = NULL;
    int m_pinNumber = -1;
    EAreaType m_pinType = eNothing;
};
