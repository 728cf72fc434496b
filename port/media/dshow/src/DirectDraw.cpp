/*
 * Creates system-memory surfaces of one 32-bit RGB format for a DirectDraw object, with
 * DirectDrawCreate as the entry point that makes that object. CreateSurface accepts only
 * descriptions matching what DescribeRgb32 fills, and builds a CDirectDrawSurface whose pixels
 * live in a 64-byte-aligned buffer. Lock hands out the pixel pointer to one holder at a time until
 * Unlock, using an atomic flag.
 */
#include "DirectDraw.h"

#include <cstring>
#include <new>

namespace qndshow {

// Both the row pitch and the address of the first pixel are rounded up to a multiple of this.
static const int kPitchAlign = 64;

void DescribeRgb32(DDSURFACEDESC* desc, int width, int height)
{
    std::memset(desc, 0, sizeof(*desc));
    desc->dwSize = sizeof(*desc);
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc->dwWidth = static_cast<DWORD>(width);
    desc->dwHeight = static_cast<DWORD>(height);
    desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = 32;
    pf.dwRBitMask = 0x00FF0000;
    pf.dwGBitMask = 0x0000FF00;
    pf.dwBBitMask = 0x000000FF;
}

CDirectDrawSurface::CDirectDrawSurface(int width, int height)
    : m_width(width), m_height(height),
      m_pitch((width * 4 + kPitchAlign - 1) / kPitchAlign * kPitchAlign)
{
    // The extra kPitchAlign bytes leave room to move the start forward to an aligned address
    // without running past the end.
    m_store.assign(static_cast<size_t>(m_pitch) * height + kPitchAlign, 0);
    auto addr = reinterpret_cast<std::uintptr_t>(m_store.data());
    // The offset is 0 when the buffer is already aligned; with an address 10 past a boundary it is
    // 54.
    m_bits = m_store.data() + (kPitchAlign - addr % kPitchAlign) % kPitchAlign;
}

HRESULT CDirectDrawSurface::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDirectDrawSurface) {
        *ppv = static_cast<IDirectDrawSurface*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

void CDirectDrawSurface::Describe(DDSURFACEDESC* desc)
{
    DescribeRgb32(desc, m_width, m_height);
    desc->dwFlags |= DDSD_PITCH;
    desc->lPitch = m_pitch;
}

HRESULT CDirectDrawSurface::Lock(LPRECT rect, DDSURFACEDESC* desc, DWORD, HANDLE)
{
    // Only whole-surface locks are supported, so any rectangle is refused.
    if (rect || !desc)
        return DDERR_INVALIDPARAMS;
    bool expected = false;
    // Only one caller can flip the flag from false to true; a second Lock before Unlock gets
    // DDERR_SURFACEBUSY.
    if (!m_locked.compare_exchange_strong(expected, true))
        return DDERR_SURFACEBUSY;
    Describe(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = m_bits;
    return S_OK;
}

HRESULT CDirectDrawSurface::Unlock(LPVOID)
{
    bool expected = true;
    // Unlocking a surface that is not locked returns DDERR_NOTLOCKED and changes nothing.
    return m_locked.compare_exchange_strong(expected, false) ? S_OK : DDERR_NOTLOCKED;
}

HRESULT CDirectDrawSurface::GetSurfaceDesc(DDSURFACEDESC* desc)
{
    if (!desc)
        return E_POINTER;
    Describe(desc);
    return S_OK;
}

CDirectDrawSurface* CDirectDrawSurface::From(IDirectDrawSurface* surface)
{
    return dynamic_cast<CDirectDrawSurface*>(surface);
}

HRESULT CDirectDraw::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDirectDraw) {
        *ppv = static_cast<IDirectDraw*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CDirectDraw::SetCooperativeLevel(HWND, DWORD)
{
    return S_OK;
}

HRESULT CDirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer)
{
    if (!surface)
        return E_POINTER;
    *surface = nullptr;
    if (!desc || outer)
        return DDERR_INVALIDPARAMS;
    // When FailsNow reports true for this call name, creation fails before the description is
    // examined.
    if (FailsNow("CreateSurface"))
        return E_FAIL;
    const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // DDSD_CAPS is not required, and each side must be between 1 and 8192.
    if ((desc->dwFlags & need) != need || desc->dwWidth == 0 || desc->dwHeight == 0 ||
        desc->dwWidth > 8192 || desc->dwHeight > 8192)
        return DDERR_INVALIDPARAMS;
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    // Only the exact masks DescribeRgb32 writes are accepted.
    if (!(pf.dwFlags & DDPF_RGB) || pf.dwRGBBitCount != 32 || pf.dwRBitMask != 0x00FF0000 ||
        pf.dwGBitMask != 0x0000FF00 || pf.dwBBitMask != 0x000000FF)
        return DDERR_INVALIDPIXELFORMAT;
    auto* made = new (std::nothrow) CDirectDrawSurface(static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight));
    if (!made)
        return E_OUTOFMEMORY;
    *surface = made;
    return S_OK;
}

} // namespace qndshow

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** dd, IUnknown* outer)
{
    if (!dd)
        return E_POINTER;
    *dd = nullptr;
    // A specific device GUID or an aggregating outer object is refused.
    if (guid || outer)
        return E_INVALIDARG;
    auto* made = new (std::nothrow) qndshow::CDirectDraw();
    if (!made)
        return E_OUTOFMEMORY;
    *dd = made;
    return S_OK;
}
