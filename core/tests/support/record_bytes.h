// Records as bytes, for the tests of anything that saves itself to an
// archive: what a save writes into memory, a load from given bytes, and
// little-endian builders for hand-written records.
#pragma once

#include "qnmfcgui.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// Runs save on a storing archive over memory and returns the bytes written.
template <class Save> Bytes ArchiveBytes(Save save) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        save(ar);
        ar.Close();
    }
    const DWORD length = file.GetLength();
    BYTE* data = file.Detach();
    Bytes bytes(data, data + length);
    free(data);
    return bytes;
}

// Runs load on a loading archive over a copy of bytes.
template <class Load> void LoadBytes(const Bytes& bytes, Load load) {
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    copy.push_back(0);
    CMemFile file(copy.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    load(ar);
}

// Runs load over the bytes; true when it refused them with the archive
// exception a damaged record raises (freed here).
template <class Load> bool LoadRefused(const Bytes& bytes, Load load) {
    bool refused = false;
    LoadBytes(bytes, [&](CArchive& ar) {
        try {
            load(ar);
        } catch (CArchiveException* e) {
            refused = true;
            e->Delete();
        }
    });
    return refused;
}

inline void PutInt(Bytes& b, int v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * i)));
}
inline void PutInts(Bytes& b, std::initializer_list<int> values) {
    for (int v : values)
        PutInt(b, v);
}
// The 16-bit element count of an archived array.
inline void PutCount(Bytes& b, int n) {
    b.push_back(static_cast<unsigned char>(n));
    b.push_back(static_cast<unsigned char>(n >> 8));
}
// A short MFC archive string: one length byte and the bytes.
inline void PutString(Bytes& b, const char* s) {
    b.push_back(static_cast<unsigned char>(std::strlen(s)));
    b.insert(b.end(), s, s + std::strlen(s));
}
// A string array of fewer than 0xFFFF short strings.
inline void PutStrings(Bytes& b, const std::vector<std::string>& list) {
    PutCount(b, static_cast<int>(list.size()));
    for (const auto& s : list)
        PutString(b, s.c_str());
}
