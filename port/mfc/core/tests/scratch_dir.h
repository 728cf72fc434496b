// A private folder for one test, removed with everything in it afterwards,
// so tests never meet each other's files, even when run outside ctest.
#pragma once

#include "qnmfc/string.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchDir {
public:
    ScratchDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qnmfc-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }
    CString operator/(const char* name) const { return CString(m_path.c_str()) + "/" + name; }

private:
    std::string m_path;
};
