// A plain AVI file of one video stream: frames appended as they come, the
// headers and the index written on Close. The frames go to the save
// helper's temporary beside the file, which replaces the file on a Close
// without a failed write: a capture that fails, or a program that dies
// while capturing, leaves the old file whole. Not thread-safe: its owner
// locks.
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
    // Finishes the file and puts it in place; false when any write failed,
    // the old file then staying as it was.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    DWORD Frames() const { return static_cast<DWORD>(m_index.size()); }

private:
    void Headers();
    QnSaveFile m_save;
    std::FILE* m_file = nullptr;  // a stream on a duplicate of m_save's descriptor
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
