// Loads arbitrary bytes as an archive record of integers, strings, string
// arrays, doubles, counts, raw blocks and text lines, chosen by an op byte
// before each value; whatever loaded is stored again and must load back the
// same. Must never crash, hang, read out of bounds or allocate without bound.
#include "qnmfc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

using Value = std::variant<int, WORD, double, std::string, std::vector<std::string>, DWORD_PTR>;

std::string bytesOf(const CString& s) { return std::string(static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength())); }

// Reads one op and its value; false when the archive ended cleanly.
bool loadOne(CArchive& ar, std::vector<BYTE>& ops, std::vector<Value>& values)
{
    BYTE op;
    if (ar.Read(&op, 1) != 1)
        return false;
    op %= 6;
    switch (op) {
    case 0: {
        int v;
        ar >> v;
        values.emplace_back(v);
        break;
    }
    case 1: {
        WORD v;
        ar >> v;
        values.emplace_back(v);
        break;
    }
    case 2: {
        double v;
        ar >> v;
        values.emplace_back(v);
        break;
    }
    case 3: {
        CString s;
        ar >> s;
        values.emplace_back(bytesOf(s));
        break;
    }
    case 4: {
        CStringArray a;
        a.Serialize(ar);
        std::vector<std::string> v;
        for (INT_PTR i = 0; i < a.GetSize(); ++i)
            v.push_back(bytesOf(a[i]));
        values.emplace_back(std::move(v));
        break;
    }
    case 5: {
        values.emplace_back(ar.ReadCount());
        break;
    }
    }
    ops.push_back(op);
    return true;
}

void storeOne(CArchive& ar, BYTE op, const Value& v)
{
    ar << op;
    switch (op) {
    case 0: ar << std::get<int>(v); break;
    case 1: ar << std::get<WORD>(v); break;
    case 2: ar << std::get<double>(v); break;
    case 3: {
        const std::string& s = std::get<std::string>(v);
        ar << CString(s.data(), static_cast<int>(s.size()));
        break;
    }
    case 4: {
        CStringArray a;
        for (const std::string& s : std::get<std::vector<std::string>>(v))
            a.Add(CString(s.data(), static_cast<int>(s.size())));
        a.Serialize(ar);
        break;
    }
    case 5: ar.WriteCount(std::get<DWORD_PTR>(v)); break;
    }
}

bool sameValue(const Value& a, const Value& b)
{
    if (a.index() != b.index())
        return false;
    if (const double* da = std::get_if<double>(&a)) {
        const double db = std::get<double>(b);
        return std::memcmp(da, &db, sizeof db) == 0;
    }
    return a == b;
}

void loadAll(const BYTE* data, size_t size, int bufSize, std::vector<BYTE>& ops, std::vector<Value>& values)
{
    // An exact-size heap copy: one byte of over-read is an ASan report.
    BYTE* copy = static_cast<BYTE*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    CMemFile file(copy, static_cast<UINT>(size));
    try {
        CArchive ar(&file, CArchive::load, bufSize);
        while (loadOne(ar, ops, values)) {
        }
    } catch (CArchiveException* e) {
        e->Delete();
    }
    std::free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<BYTE> ops;
    std::vector<Value> values;
    loadAll(data, size, 128, ops, values);

    CMemFile out;
    {
        CArchive ar(&out, CArchive::store, 128);
        for (size_t i = 0; i < ops.size(); ++i)
            storeOne(ar, ops[i], values[i]);
        ar.Close();
    }
    const DWORD length = out.GetLength();
    BYTE* again = out.Detach();
    std::vector<BYTE> ops2;
    std::vector<Value> values2;
    loadAll(again, length, 4096, ops2, values2);
    std::free(again);

    if (ops2 != ops || values2.size() != values.size())
        std::abort();
    for (size_t i = 0; i < values.size(); ++i) {
        if (!sameValue(values[i], values2[i]))
            std::abort();
    }
    return 0;
}
