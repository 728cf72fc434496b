// Helpers of the built-in node tests: a wrapper that runs one node's cycle
// by hand, frames of one colour, frames that report their deletion, and the
// node record's common part as hand-written bytes.
// Header-only, like cad_test_support.h.
#pragma once

#include "QnCadProcessor.h"

#include "cad_test_support.h"
#include "qnbase.h"

#include <atomic>
#include <initializer_list>

// Feeds input slots, runs ProcessCode and takes the output slots, as the
// node's thread loop would, but on the test's thread.
template <class Node> class CNodeCycle : public Node {
public:
    using Node::ProcessCode;

    void Feed(int pin, CDib* frame) { this->m_inputSlot.SetAt(pin, frame, false); }
    CDib* Input(int pin) { return this->m_inputSlot.GetAt(pin); }
    // The frame in output slot pin, which is emptied (the caller owns it).
    CDib* Take(int pin) {
        CDib* frame = this->m_outputSlot.GetAt(pin);
        this->m_outputSlot.SetAt(pin, NULL, false);
        return frame;
    }
};

// A 24-bit frame of width x height in one colour (0x00BBGGRR).
inline CDib* SolidFrame(int width, int height, DWORD colour) {
    CDib* frame = new CDib;
    frame->Create24Bits(width, height);
    CDibImage image(frame);
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.SetPixel(i, colour);
    return frame;
}

// A frame that counts its deletions in a counter the test owns.
class CTrackedDib : public CDib {
public:
    explicit CTrackedDib(std::atomic<int>& deleted, int width = 4, int height = 3)
        : m_deleted(deleted) {
        Create24Bits(width, height);
    }
    ~CTrackedDib() override { m_deleted.fetch_add(1); }

private:
    std::atomic<int>& m_deleted;
};

// The node record of a fresh node (priority 0, flag 0, id -1): name, pin
// counts, view rectangle, resize handle and pin squares, then the tail.
inline Bytes NodeRecord(const char* name, int nIn, int nOut, std::initializer_list<int> rects,
                        std::initializer_list<int> tail = {}) {
    Bytes b;
    PutString(b, name);
    PutInts(b, {0, 0, -1, nIn, nOut});
    PutInts(b, rects);
    PutInts(b, tail);
    return b;
}

inline Bytes SavedRecord(CQnCadProcessor& node) {
    return ArchiveBytes([&](CArchive& ar) { node.SaveSelf(ar); });
}
