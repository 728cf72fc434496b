/*
 * Stores masks as a strength and a record count, followed by each record's name, cell values and
 * divisor; Read and Write keep this same order. Read builds into a local stock and swaps it in
 * only after every record has been read, so an exception part-way through the file leaves the
 * caller's stock and strength unchanged.
 */
#include "MaskFile.h"

const SMaskRecord* CMaskStock::Find(const char* name) const
{
    for (const auto& r : m_records)
        if (r->name == name)
            return r.get();
    return nullptr;
}

void CMaskFile::Read(CArchive& ar, int& strength, CMaskStock& stock)
{
    int newStrength = 0;
    int count = 0;
    ar >> newStrength >> count;
    if (count < 0)
        AfxThrowArchiveException(CArchiveException::badIndex);
    // Refuses a count the file cannot hold before anything is built for it.
    ar.CheckCount(static_cast<DWORD_PTR>(count), kMinRecordBytes);
    CMaskStock read;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<SMaskRecord>();
        ar >> record->name;
        for (int& v : record->values)
            ar >> v;
        ar >> record->divisor;
        // A divisor below 1, zero included, is raised to 1.
        if (record->divisor < 1)
            record->divisor = 1;
        read.Add(std::move(record));
    }
    stock.Swap(read);
    strength = newStrength;
}

void CMaskFile::Write(CArchive& ar, int strength, const CMaskStock& stock)
{
    ar << strength << stock.GetSize();
    for (int i = 0; i < stock.GetSize(); ++i) {
        const SMaskRecord& r = stock.GetAt(i);
        ar << r.name;
        for (int v : r.values)
            ar << v;
        ar << r.divisor;
    }
}
