// Helpers of the CAD model tests: where the test plug-ins are, archives in
// memory, and a window that stops a pipeline on the stop request.
// Header-only: only the CAD test programs know where the plug-ins are.
#pragma once

#include "QnCadPipeline.h"
#include "qnmfcgui.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

inline std::string CadTestPluginPath(const char* name)
{
    return std::string(QN_CAD_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

typedef std::vector<unsigned char> Bytes;

// Runs save on a storing archive over memory and returns the bytes written.
template <class Save>
Bytes CadArchiveBytes(Save save)
{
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
template <class Load>
void CadLoadBytes(const Bytes& bytes, Load load)
{
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    copy.push_back(0);
    CMemFile file(copy.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    load(ar);
}

// Little-endian builders for hand-written records.
inline void PutInt(Bytes& b, int v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * i)));
}
inline void PutInts(Bytes& b, std::initializer_list<int> values)
{
    for (int v : values)
        PutInt(b, v);
}
// A short MFC archive string: one length byte and the bytes.
inline void PutString(Bytes& b, const char* s)
{
    b.push_back(static_cast<unsigned char>(std::strlen(s)));
    b.insert(b.end(), s, s + std::strlen(s));
}

// The canvas of the run tests: stops its pipeline when a node posts the
// stop request (WM_USER+1), as the CAD view does.
class CCadStopWindow : public CWnd {
public:
    CQnCadPipeline* pipeline = nullptr;
    std::atomic<int> requests{0};

    bool Open() { return CreateEx(0, nullptr, "CadCanvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 40, 30), nullptr, 0); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 1) {
            requests.fetch_add(1);
            if (pipeline != nullptr)
                pipeline->Stop();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
