// Helpers of the CAD model tests: where the test plug-ins are, records as
// bytes, and a window that stops a pipeline on the stop request.
// Header-only: only the CAD test programs know where the plug-ins are.
#pragma once

#include "QnCadPipeline.h"
#include "qnmfcgui.h"
#include "record_bytes.h"

#include <atomic>
#include <string>

inline std::string CadTestPluginPath(const char* name)
{
    return std::string(QN_CAD_TEST_PLUGIN_DIR) + "/" + name + ".so";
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
