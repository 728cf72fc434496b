// WarpAddon unloaded while its angle slider is open, in a program that does
// not link the library (QnCore does, so the main test program never really
// unloads it): the window goes with the library, and a library loaded again
// starts afresh. The program then ends with the library loaded and its
// slider open, the case where the window must be left to the process's end.
#include "SliderController.h"
#include "qnmfcgui.h"

#include <gtest/gtest.h>


#include <dlfcn.h>

namespace {

struct Library {
    void* handle = nullptr;
    int (*init)() = nullptr;
    CSliderController* (*slider)() = nullptr;
    bool Open()
    {
        handle = dlopen(QN_WARP_ADDON, RTLD_NOW);
        if (handle == nullptr)
            return false;
        init = reinterpret_cast<int (*)()>(dlsym(handle, "InitRotate"));
        slider = reinterpret_cast<CSliderController* (*)()>(dlsym(handle, "WarpAddonSlider"));
        return init != nullptr && slider != nullptr;
    }
};

// The library a run leaves loaded with its slider open, closed by a
// repeated run in the same process before it starts.
void* g_leftLoaded = nullptr;

TEST(WarpAddonUnload, OpenSliderGoesWithTheLibrary)
{
    if (g_leftLoaded) {
        ASSERT_EQ(dlclose(g_leftLoaded), 0);
        g_leftLoaded = nullptr;
        MSG msg;
        while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    Library lib;
    ASSERT_TRUE(lib.Open()) << dlerror();
    ASSERT_EQ(lib.init(), 1);
    const HWND window = lib.slider()->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_TRUE(CWnd::FromHandle(window)->IsWindowVisible());
    lib.slider()->SetValue(30);

    ASSERT_EQ(dlclose(lib.handle), 0);
    EXPECT_EQ(dlopen(QN_WARP_ADDON, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is still loaded";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(::FindWindow(nullptr, "AngleValue::30"), nullptr);
    // Whatever the window had queued runs without touching the library.
    MSG msg;
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);

    // Loaded again: a new slider at the first-call value.
    Library again;
    ASSERT_TRUE(again.Open()) << dlerror();
    ASSERT_EQ(again.init(), 1);
    EXPECT_TRUE(::IsWindow(again.slider()->GetSafeHwnd()));
    EXPECT_EQ(again.slider()->Value().load(), 180);
    // Left loaded, slider open, for the end of the program.
    g_leftLoaded = again.handle;
}

} // namespace
