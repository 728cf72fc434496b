// Helpers of the image-processor tests: where the test Ip plug-ins are,
// archives in memory, and hand-written record bytes.
#pragma once

#include "qnmfcgui.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

inline std::string IpTestPluginPath(const char* name)
{
    return std::string(QN_IP_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

typedef std::vector<unsigned char> IpBytes;

template <class Save>
IpBytes IpArchiveBytes(Save save)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        save(ar);
        ar.Close();
    }
    const DWORD length = file.GetLength();
    BYTE* data = file.Detach();
    IpBytes bytes(data, data + length);
    free(data);
    return bytes;
}

template <class Load>
void IpLoadBytes(const IpBytes& bytes, Load load)
{
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    copy.push_back(0);
    CMemFile file(copy.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    load(ar);
}

inline void IpPutInt(IpBytes& b, int v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * i)));
}
inline void IpPutString(IpBytes& b, const char* s)
{
    b.push_back(static_cast<unsigned char>(std::strlen(s)));
    b.insert(b.end(), s, s + std::strlen(s));
}
inline void IpPutCount(IpBytes& b, int n)
{
    b.push_back(static_cast<unsigned char>(n));
    b.push_back(static_cast<unsigned char>(n >> 8));
}
