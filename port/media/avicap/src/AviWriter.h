// A plain AVI file of one video stream: frames appended as they come, the
// headers and the index written on Close. Not thread-safe: its owner locks.
#pragma once

#include "qnwin.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qncap {

class AviWriter {
public:
    ~AviWriter() { Close(); }
    // format: the frames' BITMAPINFOHEADER; microSecPerFrame: the rate.
    bool Open(const std::string& path, const BITMAPINFOHEADER& format, DWORD microSecPerFrame);
    bool Add(const void* data, DWORD bytes);
    // Finishes the file; false when any write failed.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    DWORD Frames() const { return static_cast<DWORD>(m_index.size()); }

private:
    void Headers();
    std::FILE* m_file = nullptr;
    BITMAPINFOHEADER m_format{};
    DWORD m_usPerFrame = 33333;
    DWORD m_largest = 0;
    long m_moviStart = 0;
    bool m_ok = true;
    struct Entry {
        DWORD offset, size;
    };
    std::vector<Entry> m_index;
};

} // namespace qncap
