// Arbitrary bytes as a mask file: through the reader over an archive in
// memory, and through the editor's LoadMask on a file. Seeds: seeds/*.mask.
// A read must end without a crash, a hang or a leak, and a refused file
// must leave the stock exactly as it was.
#include "MaskEditDlg.h"
#include "MaskFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_path;

bool SameAsKeep(const CMaskStock& stock)
{
    return stock.GetSize() == 1 && stock.GetAt(0).name == "keep" && stock.GetAt(0).values[4] == 42 &&
           stock.GetAt(0).divisor == 3;
}

void FillKeep(CMaskStock& stock)
{
    auto r = std::make_unique<SMaskRecord>();
    r->name = "keep";
    r->values[4] = 42;
    r->divisor = 3;
    stock.Add(std::move(r));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The editor writes "stockmask.ini" where the settings live when it
    // goes; keep that, and the input file, out of the user's folders.
    char folder[] = "/tmp/qnfuzzmask.XXXXXX";
    if (!::mkdtemp(folder) || ::setenv("QN_WINDOWS_DIR", folder, 1) != 0)
        std::abort();
    g_path = std::string(folder) + "/input.mask";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        CMemFile file(const_cast<BYTE*>(data), static_cast<UINT>(size));
        CArchive ar(&file, CArchive::load);
        CMaskStock stock;
        FillKeep(stock);
        int strength = 99;
        try {
            CMaskFile::Read(ar, strength, stock);
            for (int i = 0; i < stock.GetSize(); ++i)
                if (stock.GetAt(i).divisor < 1)
                    std::abort();
        } catch (CException* e) {
            e->Delete();
            if (strength != 99 || !SameAsKeep(stock))
                std::abort();
        }
    }
    {
        FILE* f = std::fopen(g_path.c_str(), "wb");
        if (!f)
            std::abort();
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
        CMaskEditDlg editor;
        const bool loaded = editor.LoadMask(g_path.c_str());
        if (!loaded && editor.Stock().GetSize() != 0)
            std::abort();
    }
    return 0;
}
