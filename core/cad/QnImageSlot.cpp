/*
 * A resizable row of CDib pointers that owns what it holds: ClearAt and ClearAll delete frames,
 * and SetAt deletes the old one only when asked. An index out of range is reported on stderr and
 * gives false, NULL or no change.
 */
#include "QnImageSlot.h"

#include <cstdio>

CQnImageSlot::CQnImageSlot() {}

CQnImageSlot::CQnImageSlot(int size) { SetSize(size); }

CQnImageSlot::~CQnImageSlot() { m_frames.RemoveAll(); }

void CQnImageSlot::SetSize(int size)
{
    // A negative size is taken as 0. Every slot is NULL afterwards, including slots that held
    // frames before; SetSize does not delete those.
    m_frames.SetSize(size < 0 ? 0 : size);
    for (INT_PTR i = 0; i < m_frames.GetSize(); ++i)
        m_frames[i] = NULL;
}

bool CQnImageSlot::SetAt(int index, CDib* frame, bool deleteOld)
{
    if (index < 0 || index >= m_frames.GetSize()) {
        fprintf(stderr, "CQnImageSlot::SetAt idx %d is out of bound\n", index);
        return false;
    }
    if (deleteOld)
        delete m_frames[index];
    m_frames[index] = frame;
    return true;
}

CDib* CQnImageSlot::GetAt(int index)
{
    if (index < 0 || index >= m_frames.GetSize()) {
        fprintf(stderr, "CQnImageSlot::GetAt idx %d is out of bound\n", index);
        return NULL;
    }
    return m_frames[index];
}

void CQnImageSlot::ClearAt(int index)
{
    if (index < 0 || index >= m_frames.GetSize()) {
        fprintf(stderr, "CQnImageSlot::RemoveAt idx is out of bound\n");
        return;
    }
    delete m_frames[index];
    m_frames[index] = NULL;
}

void CQnImageSlot::ClearAll(bool freeStorage)
{
    for (INT_PTR i = 0; i < m_frames.GetSize(); ++i) {
        delete m_frames[i];
        m_frames[i] = NULL;
    }
    if (freeStorage)
        m_frames.RemoveAll();
}

int CQnImageSlot::GetSize() const { return static_cast<int>(m_frames.GetSize()); }
