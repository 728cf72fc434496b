// Exercises CKivoDoc::ReadKivoFile on arbitrary bytes (header, flags, size,
// class names and image paths as lines, counts, the recogniser's text).
// A file it accepts must write out, read back and write out again to the
// very same bytes; a refused one must leave the document as it was.
// Seeds: the example document in LF and CR LF, names with blanks, a
// network of 3 x 4 inputs (fuzz/kivo_file/seeds).
#include "KivoDoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Slurp(const char* path)
{
    std::string s;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        std::abort();
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

std::string TempName(const char* tag)
{
    return std::string("/tmp/fuzz_kivo_") + std::to_string(::getpid()) + tag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string in = TempName(".in"), out1 = TempName(".1"), out2 = TempName(".2");
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CKivoDoc doc;
    doc.AddClass("before");
    if (!doc.ReadKivoFile(in.c_str())) {
        if (doc.GetClassCount() != 1 || doc.GetClass(0)->m_name != "before")
            std::abort();
        return 0;
    }
    if (!doc.WriteKivoFile(out1.c_str()))
        std::abort();
    CKivoDoc again;
    if (!again.ReadKivoFile(out1.c_str()) || !again.WriteKivoFile(out2.c_str()))
        std::abort();
    if (Slurp(out1.c_str()) != Slurp(out2.c_str()))
        std::abort();
    std::remove(in.c_str());
    std::remove(out1.c_str());
    std::remove(out2.c_str());
    return 0;
}
