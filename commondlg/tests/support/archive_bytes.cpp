/*
 * Turns archive-serialised records into a byte vector and back through an in-memory file, and
 * converts bytes to and from upper-case hex text.
 */
#include "support/archive_bytes.h"

#include <cstdio>
#include <cstdlib>

namespace dlgtest {

std::vector<unsigned char> Store(const std::function<void(CArchive&)>& save)
{
    CMemFile file;
    {
        // The archive lives in its own block and is closed before the length is read, so its
        // buffered bytes reach the memory file first.
        CArchive ar(&file, CArchive::store);
        save(ar);
        ar.Close();
    }
    const DWORD n = file.GetLength();
    // Detach hands the buffer to the caller, so it is freed once copied.
    BYTE* data = file.Detach();
    std::vector<unsigned char> bytes(data, data + n);
    std::free(data);
    return bytes;
}

void Load(const std::vector<unsigned char>& bytes, const std::function<void(CArchive&)>& load)
{
    // The copy gives CMemFile the non-const buffer it takes.
    std::vector<unsigned char> copy(bytes);
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    load(ar);
    ar.Close();
}

std::string Hex(const std::vector<unsigned char>& bytes)
{
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        s += b;
    }
    return s;
}

std::vector<unsigned char> FromHex(const std::string& hex)
{
    std::vector<unsigned char> out;
    // Two digits per byte; an odd last digit is dropped, e.g. "ABC" gives {0xAB}.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

} // namespace dlgtest
