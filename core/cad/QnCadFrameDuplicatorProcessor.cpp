/*
 * Splits one frame into two. The input frame goes out on output 0 unchanged, and a newly allocated
 * 24-bit frame of the same width and height goes out on output 1 as its copy. The pixels are
 * copied with one memcpy when both frames share bit depth, uncompressed layout and row direction,
 * and pixel by pixel through CDibImage otherwise. If the copy cannot be created, the step returns
 * false and neither output gets a frame.
 */
#include "QnCadFrameDuplicatorProcessor.h"

#include "QnCadBuildInRegistry.h"
#include "qnbase.h"

#include <cstdio>
#include <cstring>

QN_CAD_BUILDIN_CLASS("FrameDuplicator", CQnCadFrameDuplicatorProcessor);

namespace {

// Bytes of the pixel rows of an uncompressed DIB.
size_t PixelBytes(const BITMAPINFOHEADER* header) {
    // Rows are padded to whole 4-byte words: a 10-pixel 24-bit row takes (240 + 31) / 32 * 4 = 32
    // bytes, not 30.
    const size_t stride =
        ((static_cast<size_t>(header->biWidth) * header->biBitCount + 31) / 32) * 4;
    // A negative height marks a top-down DIB; the byte count uses its magnitude.
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    return stride * static_cast<size_t>(height);
}

} // namespace

CQnCadFrameDuplicatorProcessor::CQnCadFrameDuplicatorProcessor() {
    Name() = "FrameDuplicator";
    m_description = "Make a copy of the input image";
    SetNumberOfInputOutputPin(1, 2);
    m_viewRect.SetRect(0, 0, 42, 24);
    CRect in(0, 8, 8, 16);
    CRect out0(34, 0, 42, 8);
    CRect out1(34, 16, 42, 24);
    SetInputPinRect(0, in);
    SetOutputPinRect(0, out0);
    SetOutputPinRect(1, out1);
}

CQnCadFrameDuplicatorProcessor::~CQnCadFrameDuplicatorProcessor() {}

bool CQnCadFrameDuplicatorProcessor::ProcessCode() {
    CDib* source = GetDibFromInputSlot(0);
    CDib* copy = new CDib;
    if (!copy->Create24Bits(source->Width(), source->Height())) {
        fprintf(stderr, "Fail to Create DIB CQnCadFrameDuplicatorProcessor::ProcessCode()\n");
        delete copy;
        return false;
    }
    CDibImage from(source);
    CDibImage to(copy);
    const BITMAPINFOHEADER* fromHeader = source->m_lpbi;
    const BITMAPINFOHEADER* toHeader = copy->m_lpbi;
    // Raw rows only match when both run the same way: a top-down 24-bit
    // frame copied byte for byte would come out upside down.
    if (from.BitCount() == to.BitCount() && fromHeader->biCompression == BI_RGB &&
        (fromHeader->biHeight < 0) == (toHeader->biHeight < 0)) {
        // The size comes from the copy's header, which matches the source here because both have
        // the same width, height and bit count.
        std::memcpy(copy->GetBits(), source->GetBits(), PixelBytes(toHeader));
    } else {
        // Indexed GetPixel and SetPixel convert between depths and row directions that a raw copy
        // cannot.
        const int count = to.GetPixelCount();
        for (int i = 0; i < count; ++i)
            to.SetPixel(i, from.GetPixel(i));
    }
    // Each output gets its own frame object, so the two paths never share one.
    SetDibToOutputSlot(0, source);
    SetDibToOutputSlot(1, copy);
    return true;
}

void CQnCadFrameDuplicatorProcessor::DrawSelf(CDC* pDC) {
    const int l = m_viewRect.left;
    const int t = m_viewRect.top;
    const POINT outline[] = {{l + 9, t},       {l + 33, t},      {l + 33, t + 6}, {l + 21, t + 12},
                             {l + 33, t + 18}, {l + 33, t + 24}, {l + 9, t + 24}, {l + 9, t}};
    pDC->Polyline(outline, 8);
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
    DrawIoPin(pDC, OutputPinRect(1), 0x00FF0000);
    DrawIoPin(pDC, InputPinRect(0), 0x000000FF);
}
