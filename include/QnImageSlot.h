// CQnImageSlot: one frame pointer per pin of a node during a cycle.
//
// The slot holds pointers; whether it deletes the frames is said per call.
// The destructor frees the array only, never the frames. A slot belongs to
// its node's thread while the node runs and to the GUI thread otherwise.
#pragma once

#include "qnbase.h"
#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnImageSlot {
public:
    CQnImageSlot();
    explicit CQnImageSlot(int size);
    ~CQnImageSlot();
    CQnImageSlot(const CQnImageSlot&) = delete;
    CQnImageSlot& operator=(const CQnImageSlot&) = delete;

    // Resizes (growing keeps the capacity rules of CArray), then sets every
    // entry to NULL without deleting any frame.
    void SetSize(int size);
    // Stores frame in entry index, deleting the old one first when
    // deleteOld is true. Out of range: a line on standard error, false.
    bool SetAt(int index, CDib* frame, bool deleteOld);
    // The entry, or NULL (with a line on standard error) out of range.
    CDib* GetAt(int index);
    // Deletes the frame of entry index and clears the entry.
    void ClearAt(int index);
    // Deletes every frame and clears every entry; freeStorage also empties
    // the array.
    void ClearAll(bool freeStorage);
    int GetSize() const;

private:
    CArray<CDib*, CDib*> m_frames;
};
