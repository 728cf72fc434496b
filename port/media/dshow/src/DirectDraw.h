// The DirectDraw object and its system-memory surfaces.
#pragma once

#include "dshow_internal.h"

#include <vector>

namespace qndshow {

class CDirectDrawSurface final : public IDirectDrawSurface, public RefCount {
public:
    CDirectDrawSurface(int width, int height);
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    QN_DSHOW_REFCOUNT
    HRESULT Lock(LPRECT rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(LPVOID surfaceData) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch() const { return m_pitch; }
    BYTE* Bits() { return m_bits; }
    bool IsLocked() const { return m_locked.load(); }
    // The layer's own surfaces are told apart from anything else by this.
    static CDirectDrawSurface* From(IDirectDrawSurface* surface);

private:
    void Describe(DDSURFACEDESC* desc);
    int m_width;
    int m_height;
    int m_pitch;
    std::vector<BYTE> m_store;
    BYTE* m_bits;
    std::atomic<bool> m_locked{false};
};

class CDirectDraw final : public IDirectDraw, public RefCount {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    QN_DSHOW_REFCOUNT
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) override;
};

// Fills a description of a w x h surface of the layer's one format.
void DescribeRgb32(DDSURFACEDESC* desc, int width, int height);

} // namespace qndshow
