// Exercises the movie layer on arbitrary bytes in a temporary file:
// OpenFile (probing, counting, key-frame indexing), GetDuration, 20 Updates
// into a surface, seeks back, to the end, past it and to a frame the input
// picks, with Updates after each, then release of everything.
#include "qndshow.h"

#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct MemoryFile {
    MemoryFile() : fd(memfd_create("movie_fuzz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
    ~MemoryFile() { close(fd); }
    bool Put(const std::uint8_t* data, std::size_t size)
    {
        return ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size);
    }
    int fd;
    std::string path;
};

template <class T>
void Drop(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    if (!file.Put(data, size))
        return 0;
    std::wstring path(file.path.begin(), file.path.end());
    IAMMultiMediaStream* mms = nullptr;
    IMediaStream* primary = nullptr;
    IDirectDrawMediaStream* dds = nullptr;
    IDirectDraw* dd = nullptr;
    IDirectDrawSurface* surface = nullptr;
    IDirectDrawStreamSample* sample = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                   reinterpret_cast<void**>(&mms))) &&
        SUCCEEDED(mms->Initialize(STREAMTYPE_READ, 0, nullptr)) &&
        SUCCEEDED(mms->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr)) &&
        SUCCEEDED(mms->OpenFile(path.c_str(), AMMSF_NOCLOCK)) &&
        SUCCEEDED(mms->GetMediaStream(MSPID_PrimaryVideo, &primary)) &&
        SUCCEEDED(primary->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&dds)))) {
        STREAM_TIME tpf = 0, duration = 0;
        DDSURFACEDESC desc{};
        if (SUCCEEDED(dds->GetTimePerFrame(&tpf)) && SUCCEEDED(mms->GetDuration(&duration)) &&
            SUCCEEDED(dds->GetFormat(&desc, nullptr, nullptr, nullptr)) && desc.dwWidth <= 1024 &&
            desc.dwHeight <= 1024 && SUCCEEDED(DirectDrawCreate(nullptr, &dd, nullptr)) &&
            SUCCEEDED(dd->CreateSurface(&desc, &surface, nullptr)) && SUCCEEDED(dds->SetDirectDraw(dd)) &&
            SUCCEEDED(dds->CreateSample(surface, nullptr, 0, &sample)) && SUCCEEDED(mms->SetState(STREAMSTATE_RUN))) {
            for (int i = 0; i < 20; ++i)
                sample->Update(0, nullptr, nullptr, 0);
            mms->Seek(tpf * 3);
            for (int i = 0; i < 3; ++i)
                sample->Update(0, nullptr, nullptr, 0);
            // The last frame, the one past it, and a frame the input's last
            // byte picks (past the end included): each seek starts decoding
            // from another key frame, and a backward one after a forward one.
            const STREAM_TIME frames = tpf > 0 ? duration / tpf : 0;
            const STREAM_TIME targets[] = {frames - 1, frames, size > 0 ? data[size - 1] % (frames + 2) : 0};
            for (STREAM_TIME target : targets) {
                mms->Seek(tpf * target);
                for (int i = 0; i < 2; ++i)
                    sample->Update(0, nullptr, nullptr, 0);
            }
        }
    }
    Drop(sample);
    Drop(surface);
    Drop(dd);
    Drop(dds);
    Drop(primary);
    Drop(mms);
    return 0;
}
