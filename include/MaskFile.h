// Mask records, the stock that holds them, and the mask file format shared
// by "*.mask" files, "stockmask.ini" and the mask editor's settings record:
//
//   int32 strength, int32 count, count x { CString name; int32 values[9]
//   (row-major: top row left to right, then the middle and bottom rows);
//   int32 divisor }
//
// The reader works on any CArchive and knows nothing of windows, so it is
// tested and fuzzed on its own.
//
// Threads: a stock is used by one thread at a time (the mask editor's GUI
// thread); readers build a stock of their own.
#pragma once

#include "qnmfc.h"

#include <memory>
#include <vector>

struct SMaskRecord {
    CString name;
    int values[9] = {};
    int divisor = 1;
};

// The editor's ordered, owned array of mask records.
class AFX_EXT_CLASS CMaskStock {
public:
    int GetSize() const { return static_cast<int>(m_records.size()); }
    const SMaskRecord& GetAt(int i) const { return *m_records[static_cast<size_t>(i)]; }
    void Add(std::unique_ptr<SMaskRecord> record) { m_records.push_back(std::move(record)); }
    void RemoveAll() { m_records.clear(); }
    void Swap(CMaskStock& other) { m_records.swap(other.m_records); }
    // The first record whose name equals name exactly (letter case
    // counts), or null.
    const SMaskRecord* Find(const char* name) const;

private:
    std::vector<std::unique_ptr<SMaskRecord>> m_records;
};

class AFX_EXT_CLASS CMaskFile {
public:
    // Smallest record in a file: an empty name (one length byte), nine
    // values and the divisor.
    static constexpr UINT kMinRecordBytes = 1 + 9 * 4 + 4;

    // Reads a whole mask file into `stock` and `strength`; a divisor below 1
    // reads as 1. Both are replaced only when everything was read. A short
    // file or record, a negative count or one the rest of the file cannot
    // hold raises CArchiveException* and leaves both as they were.
    static void Read(CArchive& ar, int& strength, CMaskStock& stock);
    static void Write(CArchive& ar, int strength, const CMaskStock& stock);
};
