// Exercises the AVI layer on arbitrary bytes: AVIFileOpen from memory, the
// file and stream info calls, the three frame-decoder requests the reader
// makes (24-bit of the frame rectangle, best display, native), 30 frames in
// order and 10 at positions drawn from the input, then release of all. A
// stream of more samples than the file's size / 8 is a fault.
#include "qnavifile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PAVIFILE file = nullptr;
    if (QnAviFileOpenMemory(&file, data, size) != AVIERR_OK)
        return 0;
    AVIFILEINFO fileInfo;
    AVIFileInfo(file, &fileInfo, sizeof fileInfo);
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        const LONG start = AVIStreamStart(stream);
        const LONG length = AVIStreamLength(stream);
        // Every sample is an indexed or found chunk, and no sound file holds
        // more than its size / 8 of them: more means an index was read more
        // than once (and a few hundred kilobytes could ask for gigabytes).
        if (length > 0 && std::uint64_t(length) > size / 8)
            __builtin_trap();
        AVISTREAMINFO info;
        AVIStreamInfo(stream, &info, sizeof info);
        BITMAPINFOHEADER wanted{};
        wanted.biSize = sizeof wanted;
        wanted.biWidth = std::abs(int(info.rcFrame.right - info.rcFrame.left));
        wanted.biHeight = std::abs(int(info.rcFrame.bottom - info.rcFrame.top));
        wanted.biPlanes = 1;
        wanted.biBitCount = 24;
        LPBITMAPINFOHEADER requests[] = {&wanted, AVIGETFRAMEF_BESTDISPLAYFMT, nullptr};
        for (LPBITMAPINFOHEADER request : requests) {
            PGETFRAME frames = AVIStreamGetFrameOpen(stream, request);
            if (!frames)
                continue;
            for (LONG i = 0; i < 30 && i <= length; ++i)
                AVIStreamGetFrame(frames, start + i);
            std::uint32_t seed = std::uint32_t(size) * 2654435761u;
            for (int i = 0; i < 10 && length > 0; ++i) {
                seed = seed * 1103515245u + 12345u;
                AVIStreamGetFrame(frames, start + LONG(seed % std::uint32_t(length + 2)) - 1);
            }
            // Frames written into a reader's own rows, as the AVI reader takes them.
            if (const BITMAPINFOHEADER* format = QnAviStreamFrameFormat(frames)) {
                std::vector<std::uint8_t> rows(format->biSizeImage);
                for (LONG i = 0; i < 3 && i < length; ++i)
                    QnAviStreamGetFrameInto(frames, start + length - 1 - i, rows.data(), rows.size());
            }
            AVIStreamGetFrameClose(frames);
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return 0;
}
