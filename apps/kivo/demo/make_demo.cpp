// Writes Kivo's demo into a folder: three classes of pictures drawn here
// (filled circles, squares, crosses; a dozen each, at varied places and
// sizes) as BMP files, and demo.Kivo naming them by relative path, with the
// network still to be set up, so the first Bpn View asks for it.
// Usage: kivo_make_demo <folder>
#include "KivoDoc.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kSide = 32;

bool Inside(int shape, int x, int y, int cx, int cy, int r)
{
    const int dx = x - cx, dy = y - cy;
    switch (shape) {
    case 0: return dx * dx + dy * dy <= r * r;
    case 1: return std::abs(dx) <= r && std::abs(dy) <= r;
    default: return (std::abs(dx) <= r / 3 && std::abs(dy) <= r) || (std::abs(dy) <= r / 3 && std::abs(dx) <= r);
    }
}

bool WritePicture(const std::string& path, int shape, int index)
{
    // Places and sizes from the index: the same pictures on every run.
    const int cx = 12 + (index * 5) % 9, cy = 12 + (index * 7) % 9, r = 6 + index % 4;
    CDib dib;
    if (!dib.Create24Bits(kSide, kSide))
        return false;
    auto* bits = reinterpret_cast<unsigned char*>(dib.GetBits());
    const int stride = (kSide * 3 + 3) & ~3;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const unsigned char v = Inside(shape, x, y, cx, cy, r) ? 0 : 255;
            unsigned char* p = bits + static_cast<std::size_t>(kSide - 1 - y) * stride + 3 * x;
            p[0] = p[1] = p[2] = v;
        }
    return dib.Save(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo_make_demo <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/pictures").c_str(), 0755);
    const char* const names[] = {"filled circle", "square", "cross"};
    const char* const files[] = {"circle", "square", "cross"};
    CKivoDoc doc;
    for (int k = 0; k < 3; ++k) {
        doc.AddClass(names[k]);
        for (int i = 0; i < 12; ++i) {
            const std::string rel = std::string("pictures/") + files[k] + std::to_string(i) + ".bmp";
            if (!WritePicture(dir + "/" + rel, k, i)) {
                std::fprintf(stderr, "kivo_make_demo: cannot write %s/%s\n", dir.c_str(), rel.c_str());
                return 1;
            }
            doc.GetClass(k)->AddImage(rel.c_str());
        }
    }
    doc.m_imgWidth = 16;
    doc.m_imgHeight = 16;
    doc.m_setupNeeded = 1;
    if (!doc.WriteKivoFile((dir + "/demo.Kivo").c_str())) {
        std::fprintf(stderr, "kivo_make_demo: cannot write %s/demo.Kivo\n", dir.c_str());
        return 1;
    }
    std::printf("wrote %s/demo.Kivo\n", dir.c_str());
    return 0;
}
