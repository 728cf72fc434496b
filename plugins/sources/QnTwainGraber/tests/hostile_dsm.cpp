// A source manager for one test: it follows the conversation of a scan but
// delivers a 16 x 8 grey image in strips whose sizes lie (rows and bytes per
// row far beyond the buffer it was given, rows beyond the image). The
// producer must cut them, never copy past its buffers.
#include "twain.h"

#include "qnmfcgui.h"

#include <cstring>

namespace {

constexpr UINT WM_READY = WM_APP + 0x3B0;
HWND g_parent = nullptr;
int g_strip = 0;

} // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(pTW_IDENTITY, pTW_IDENTITY dest, TW_UINT32 dg,
                                                                      TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
        auto* id = static_cast<TW_IDENTITY*>(data);
        std::strcpy(id->ProductName, "hostile");
        id->Id = 2;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) {
        g_parent = static_cast<HWND>(static_cast<TW_USERINTERFACE*>(data)->hParent);
        g_strip = 0;
        ::PostMessage(g_parent, WM_READY, 0, 0);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_EVENT) {
        auto* ev = static_cast<TW_EVENT*>(data);
        const auto* m = static_cast<const MSG*>(ev->pEvent);
        ev->TWMessage = MSG_NULL;
        if (m->message != WM_READY)
            return TWRC_NOTDSEVENT;
        ev->TWMessage = MSG_XFERREADY;
        return TWRC_DSEVENT;
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGEINFO) {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        std::memset(info, 0, sizeof *info);
        info->ImageWidth = 16;
        info->ImageLength = 8;
        info->SamplesPerPixel = 1;
        info->BitsPerSample[0] = 8;
        info->BitsPerPixel = 8;
        info->PixelType = TWPT_GRAY;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER) {
        auto* s = static_cast<TW_SETUPMEMXFER*>(data);
        s->MinBufSize = 16;
        s->MaxBufSize = 64;
        s->Preferred = 64; // four rows
        return TWRC_SUCCESS;
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGEMEMXFER) {
        auto* x = static_cast<TW_IMAGEMEMXFER*>(data);
        // Fill what we were given, then claim much more.
        std::memset(x->Memory.TheMem, 0x40 + g_strip, x->Memory.Length);
        x->BytesPerRow = g_strip == 0 ? 16 : 4000;
        x->Rows = 100000;
        x->Columns = 16;
        x->BytesWritten = 0xFFFFFFF0u;
        return ++g_strip < 3 ? TWRC_SUCCESS : TWRC_XFERDONE;
    }
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
        static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
        return TWRC_SUCCESS;
    }
    if (dg == DG_IMAGE && dat == DAT_PALETTE8)
        return TWRC_FAILURE;
    (void)dest;
    return TWRC_SUCCESS;
}
