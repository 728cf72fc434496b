/*
 * Tests CArchive by checking the exact bytes each stored value produces and that loading consumes
 * exactly those bytes. stored() runs a writer against an in-memory file and returns the result.
 * ExactInput loads from a heap copy sized to the input, so any over-read shows up under
 * AddressSanitizer. archiveCause turns a thrown CArchiveException into its cause code. Other tests
 * cut records at every length, feed damaged length prefixes, cross small buffer boundaries, and
 * check flushing, closing and text-line reads.
 */
#include "qnmfc.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Reads pairs of hex digits and skips spaces, so "34 12" gives {0x34, 0x12}. Each non-space
// character must start a two-digit pair.
Bytes hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<BYTE>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Renders at most limit bytes as "XX " for failure messages. The four-byte buffer holds two
// digits, a space and the NUL.
std::string toHex(const Bytes& bytes, size_t limit = 16)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        s += b;
    }
    return s;
}

// Everything a store writes, as bytes.
Bytes stored(const std::function<void(CArchive&)>& write, int bufSize = 4096)
{
    // The archive is closed inside its own scope, so its buffer is flushed into the file before
    // the length is read. Detach hands the memory to the caller, and this function frees it with
    // std::free after copying.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, bufSize);
        write(ar);
        ar.Close();
    }
    const DWORD n = file.GetLength();
    BYTE* data = file.Detach();
    Bytes out(data, data + n);
    std::free(data);
    return out;
}

// A load over a heap copy of exactly these bytes, so any read past the end
// is an out-of-bounds access that AddressSanitizer reports.
class ExactInput {
public:
    // Members are initialized in declaration order: m_data first, then m_file over it, then m_ar
    // over m_file. The three member declarations must keep that order.
    explicit ExactInput(const Bytes& bytes, int bufSize = 4096)
        : m_data(copyOf(bytes)), m_file(m_data, static_cast<UINT>(bytes.size())), m_ar(&m_file, CArchive::load, bufSize)
    {
    }
    ~ExactInput() { std::free(m_data); }
    CArchive& ar() { return m_ar; }
    CMemFile& file() { return m_file; }

private:
    // At least one byte is allocated so that an empty input still has a real pointer. A zero-size
    // malloc may return null.
    static BYTE* copyOf(const Bytes& bytes)
    {
        BYTE* p = static_cast<BYTE*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty())
            std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

    BYTE* m_data;
    CMemFile m_file;
    CArchive m_ar;
};

// Returns the cause of the CArchiveException thrown by read, or -1 if read finishes. The exception
// arrives as a heap pointer and is released with Delete. Exceptions of other types propagate to
// the test.
int archiveCause(const std::function<void(CArchive&)>& read, const Bytes& input)
{
    ExactInput in(input);
    try {
        read(in.ar());
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// Each case has a writer, its expected bytes in hex, and a reader that returns true when the value
// comes back unchanged.
struct PrimitiveCase {
    const char* name;
    std::function<void(CArchive&)> write;
    const char* hex;
    std::function<bool(CArchive&)> readBack;
};

// Each case must store exactly its hex bytes, read back the same value from exactly those bytes,
// and leave the archive buffer empty. The bool case is read back as an int because its stored form
// is four bytes. A string literal is stored the same way as a CString, with a length prefix.
TEST(CArchiveTest, PrimitivesHaveTheirExactLittleEndianBytes)
{
    const PrimitiveCase cases[] = {
        {"BYTE", [](CArchive& a) { a << static_cast<BYTE>(0xAB); }, "AB",
         [](CArchive& a) { BYTE v; a >> v; return v == 0xAB; }},
        {"char", [](CArchive& a) { a << 'A'; }, "41", [](CArchive& a) { char v; a >> v; return v == 'A'; }},
        {"WORD", [](CArchive& a) { a << static_cast<WORD>(0x1234); }, "34 12",
         [](CArchive& a) { WORD v; a >> v; return v == 0x1234; }},
        {"short", [](CArchive& a) { a << static_cast<short>(-2); }, "FE FF",
         [](CArchive& a) { short v; a >> v; return v == -2; }},
        {"DWORD", [](CArchive& a) { a << static_cast<DWORD>(0x12345678); }, "78 56 34 12",
         [](CArchive& a) { DWORD v; a >> v; return v == 0x12345678u; }},
        {"int", [](CArchive& a) { a << -2; }, "FE FF FF FF", [](CArchive& a) { int v; a >> v; return v == -2; }},
        {"LONG", [](CArchive& a) { a << static_cast<LONG>(1232); }, "D0 04 00 00",
         [](CArchive& a) { LONG v; a >> v; return v == 1232; }},
        {"UINT", [](CArchive& a) { a << 0x80000000u; }, "00 00 00 80",
         [](CArchive& a) { UINT v; a >> v; return v == 0x80000000u; }},
        {"BOOL", [](CArchive& a) { a << static_cast<BOOL>(TRUE); }, "01 00 00 00",
         [](CArchive& a) { BOOL v; a >> v; return v == TRUE; }},
        {"bool", [](CArchive& a) { a << true; }, "01 00 00 00", [](CArchive& a) { int v; a >> v; return v == 1; }},
        {"float", [](CArchive& a) { a << 1.0f; }, "00 00 80 3F",
         [](CArchive& a) { float v; a >> v; return v == 1.0f; }},
        {"float -0.15625", [](CArchive& a) { a << -0.15625f; }, "00 00 20 BE",
         [](CArchive& a) { float v; a >> v; return v == -0.15625f; }},
        {"double 1", [](CArchive& a) { a << 1.0; }, "00 00 00 00 00 00 F0 3F",
         [](CArchive& a) { double v; a >> v; return v == 1.0; }},
        {"double -2.5", [](CArchive& a) { a << -2.5; }, "00 00 00 00 00 00 04 C0",
         [](CArchive& a) { double v; a >> v; return v == -2.5; }},
        {"double 0.1", [](CArchive& a) { a << 0.1; }, "9A 99 99 99 99 99 B9 3F",
         [](CArchive& a) { double v; a >> v; return v == 0.1; }},
        {"count 2", [](CArchive& a) { a.WriteCount(2); }, "02 00",
         [](CArchive& a) { return a.ReadCount() == 2; }},
        {"count 0x10000", [](CArchive& a) { a.WriteCount(0x10000); }, "FF FF 00 00 01 00",
         [](CArchive& a) { return a.ReadCount() == 0x10000; }},
        {"string", [](CArchive& a) { a << CString("QnCadFile"); }, "09 51 6E 43 61 64 46 69 6C 65",
         [](CArchive& a) { CString v; a >> v; return v == "QnCadFile"; }},
        {"literal", [](CArchive& a) { a << "ab"; }, "02 61 62",
         [](CArchive& a) { CString v; a >> v; return v == "ab"; }},
        {"raw block", [](CArchive& a) { const int wh[2] = {1000, 1000}; a.Write(wh, sizeof wh); },
         "E8 03 00 00 E8 03 00 00",
         [](CArchive& a) { int wh[2]; return a.Read(wh, sizeof wh) == sizeof wh && wh[0] == 1000 && wh[1] == 1000; }},
    };
    for (const PrimitiveCase& c : cases) {
        const Bytes expected = hex(c.hex);
        EXPECT_EQ(stored(c.write), expected) << c.name;
        ExactInput in(expected);
        EXPECT_TRUE(c.readBack(in.ar())) << c.name;
        EXPECT_TRUE(in.ar().IsBufferEmpty()) << c.name << " left bytes unread";
    }
}

// Each case pairs a string length with the prefix bytes expected before the text. The lengths sit
// on both sides of the points where the prefix changes size. The test checks the prefix, checks
// that the text follows unchanged, and checks that loading returns the same string.
TEST(CArchiveTest, StringLengthPrefixAtEveryBoundary)
{
    const struct {
        int length;
        const char* prefix;
    } cases[] = {
        {0, "00"},
        {1, "01"},
        {254, "FE"},
        {255, "FF FF 00"},
        {65533, "FF FD FF"},
        {65534, "FF FF FF FE FF 00 00"},
        {65535, "FF FF FF FF FF 00 00"},
        {65536, "FF FF FF 00 00 01 00"},
    };
    for (const auto& c : cases) {
        std::string text(static_cast<size_t>(c.length), 'x');
        // The text cycles through a..z, so a dropped or shifted byte breaks the memcmp after the
        // prefix.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        const CString s(text.data(), c.length);
        const Bytes bytes = stored([&](CArchive& a) { a << s; });
        const Bytes prefix = hex(c.prefix);
        ASSERT_EQ(bytes.size(), prefix.size() + static_cast<size_t>(c.length)) << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(prefix.size())), prefix)
            << c.length << ": " << toHex(bytes, 8);
        EXPECT_EQ(0, std::memcmp(bytes.data() + prefix.size(), text.data(), text.size())) << c.length;

        ExactInput in(bytes);
        CString back;
        in.ar() >> back;
        EXPECT_EQ(back.GetLength(), c.length);
        EXPECT_TRUE(back == s) << c.length;
    }
}

TEST(CArchiveTest, StringArrayCountIsSixteenBitsBelowFFFF)
{
    CStringArray small;
    small.Add("ab");
    small.Add("c");
    // A small array is stored as its count followed by each string with its own length prefix.
    EXPECT_EQ(stored([&](CArchive& a) { small.Serialize(a); }), hex("02 00 02 61 62 01 63"));

    const struct {
        INT_PTR count;
        const char* prefix;
    } cases[] = {{0, "00 00"}, {0xFFFE, "FE FF"}, {0xFFFF, "FF FF FF FF 00 00"}};
    for (const auto& c : cases) {
        CStringArray many;
        many.SetSize(c.count);
        if (c.count)
            many[c.count - 1] = "z";
        const Bytes bytes = stored([&](CArchive& a) { many.Serialize(a); });
        const Bytes prefix = hex(c.prefix);
        // Every empty string is the single byte 00; the last one is "z".
        ASSERT_EQ(bytes.size(), prefix.size() + static_cast<size_t>(c.count) + (c.count ? 1 : 0)) << c.count;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(prefix.size())), prefix) << c.count;

        ExactInput in(bytes);
        CStringArray back;
        // The "stale" entry checks that loading replaces the array's contents rather than
        // appending to them.
        back.Add("stale");
        back.Serialize(in.ar());
        ASSERT_EQ(back.GetSize(), c.count);
        if (c.count) {
            EXPECT_STREQ(back[c.count - 1], "z");
        }
    }
}

// A record shaped like the ones the documents store: integers, strings, a
// string array, a double and a word.
void writeRecord(CArchive& ar)
{
    CStringArray paths;
    paths.Add("BuildInIpClass");
    paths.Add("p.so");
    // readRecord must read these fields in exactly this order.
    ar << 1232 << CString("dir");
    paths.Serialize(ar);
    ar << 0.5 << static_cast<WORD>(7) << static_cast<BYTE>(1);
}

// Any failed ASSERT here returns only from this helper. Reading past the available bytes throws,
// and archiveCause reports that.
void readRecord(CArchive& ar)
{
    int signature;
    CString dir;
    CStringArray paths;
    double d;
    WORD w;
    BYTE b;
    ar >> signature >> dir;
    paths.Serialize(ar);
    ar >> d >> w >> b;
    ASSERT_EQ(signature, 1232);
    ASSERT_EQ(paths.GetSize(), 2);
}

// The whole record must read without an exception. Every shorter prefix, cut 0 included, must
// throw endOfFile, whichever field the cut lands in.
TEST(CArchiveTest, TruncatedRecordThrowsEndOfFileAtEveryCut)
{
    const Bytes full = stored(writeRecord);
    ASSERT_EQ(full, hex("D0 04 00 00 03 64 69 72 02 00 0E 42 75 69 6C 64 49 6E 49 70 43 6C 61 73 73 04 70 2E 73 6F "
                        "00 00 00 00 00 00 E0 3F 07 00 01"));
    EXPECT_EQ(archiveCause(readRecord, full), -1);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
        EXPECT_EQ(archiveCause(readRecord, part), CArchiveException::endOfFile) << "cut at " << cut;
    }
}

// Repeats the cut test through a real file with a 128-byte archive buffer, checking every third
// cut. It also checks that the exception names the file.
TEST(CArchiveTest, TruncatedFileOnDiskThrowsEndOfFileAtEveryCut)
{
    const Bytes full = stored(writeRecord);
    const ScratchDir dir;
    const CString path = dir / "cut.bin";
    for (size_t cut = 0; cut < full.size(); cut += 3) {
        {
            CFile out(path, CFile::modeCreate | CFile::modeWrite);
            out.Write(full.data(), static_cast<UINT>(cut));
        }
        CFile in(path, CFile::modeRead);
        CArchive ar(&in, CArchive::load, 128);
        int cause = -1;
        try {
            readRecord(ar);
        } catch (CArchiveException* e) {
            cause = e->m_cause;
            EXPECT_STREQ(e->m_strFileName, path);
            e->Delete();
        }
        EXPECT_EQ(cause, CArchiveException::endOfFile) << "cut at " << cut;
    }
}

// Each case has a length or count prefix that claims more data than follows, or a marker the
// loader rejects. Loading must fail with the listed cause.
TEST(CArchiveTest, DamagedLengthsThrowWithoutHugeAllocations)
{
    const auto readString = [](CArchive& a) { CString s; a >> s; };
    const auto readArray = [](CArchive& a) { CStringArray s; s.Serialize(a); };
    const auto readDwords = [](CArchive& a) { CDWordArray s; s.Serialize(a); };
    const struct {
        const char* name;
        std::function<void(CArchive&)> read;
        const char* hex;
        int cause;
    } cases[] = {
        {"string of 0x0FFFFFF0 bytes", readString, "FF FF FF F0 FF FF 0F 61 62", CArchiveException::endOfFile},
        {"string of 0x7FFFFFFF bytes", readString, "FF FF FF FF FF FF 7F 61", CArchiveException::endOfFile},
        {"string longer than 0x7FFFFFFF", readString, "FF FF FF 00 00 00 80", CArchiveException::badIndex},
        {"16-bit length past the end", readString, "FF 00 01 61", CArchiveException::endOfFile},
        {"wide-text marker", readString, "FF FE FF 01 61 00", CArchiveException::badIndex},
        {"array of 0xFFFFFFFF strings", readArray, "FF FF FF FF FF FF 00 00", CArchiveException::endOfFile},
        {"array of 0xFFFE strings", readArray, "FE FF 00 00 00", CArchiveException::endOfFile},
        {"dword array past the end", readDwords, "03 00 01 00 00 00 02 00 00 00", CArchiveException::endOfFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archiveCause(c.read, hex(c.hex)), c.cause) << c.name;
}

// Raw Read returns the number of bytes it actually got and does not throw. Here it returns 2, then
// only 1 of the 6 requested, then 0 at the end.
TEST(CArchiveTest, RawReadReturnsWhatIsThereWithoutThrowing)
{
    ExactInput in(hex("01 02 03"));
    BYTE buf[8] = {};
    EXPECT_EQ(in.ar().Read(buf, 2), 2u);
    EXPECT_EQ(in.ar().Read(buf + 2, 6), 1u);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(in.ar().Read(buf, 1), 0u);
}

// Storing into a loading archive throws readOnly, and loading from a storing archive throws
// writeOnly.
TEST(CArchiveTest, WrongDirectionIsRefused)
{
    EXPECT_EQ(archiveCause([](CArchive& a) { a << 1; }, hex("00")), CArchiveException::readOnly);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    int cause = -1;
    try {
        int v;
        ar >> v;
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CArchiveException::writeOnly);
}

TEST(CArchiveTest, ValuesCrossingBufferBoundariesStayIntact)
{
    // With a 128-byte buffer, each round stores 1 + 4 + 8 bytes. Every 97th round (i = 0, 97, …,
    // 970) also stores a 300-byte block, so many values are split across buffer refills.
    const Bytes bytes = stored(
        [](CArchive& a) {
            for (DWORD i = 0; i < 1000; ++i) {
                a << static_cast<BYTE>(i) << i * 2654435761u << static_cast<double>(i) / 3;
                if (i % 97 == 0) {
                    const std::string block(300, static_cast<char>(i));
                    a.Write(block.data(), static_cast<UINT>(block.size()));
                }
            }
        },
        128);
    // The load uses the same 128-byte buffer size and reads in the order the values were written.
    // The final check shows nothing is left over.
    ExactInput in(bytes, 128);
    for (DWORD i = 0; i < 1000; ++i) {
        BYTE b;
        DWORD d;
        double f;
        in.ar() >> b >> d >> f;
        ASSERT_EQ(b, static_cast<BYTE>(i));
        ASSERT_EQ(d, i * 2654435761u);
        ASSERT_EQ(f, static_cast<double>(i) / 3);
        if (i % 97 == 0) {
            char block[300];
            ASSERT_EQ(in.ar().Read(block, sizeof block), sizeof block);
            ASSERT_EQ(block[299], static_cast<char>(i));
        }
    }
    EXPECT_TRUE(in.ar().IsBufferEmpty());
}

// The first load buffers more than the 4 bytes it reads. Close must move the file back to position
// 4, so that a new archive resumes at the second int.
TEST(CArchiveTest, ClosingALoadGivesBackTheUnreadBytes)
{
    ExactInput in(hex("01 00 00 00 02 00 00 00 03"));
    int first;
    in.ar() >> first;
    in.ar().Close();
    EXPECT_EQ(in.file().GetPosition(), 4u);
    CArchive again(&in.file(), CArchive::load);
    int second;
    again >> second;
    EXPECT_EQ(second, 2);
}

// Until the archive is destroyed, the stored bytes stay in its buffer, so the file length is 0
// before destruction and 4 after.
TEST(CArchiveTest, StoreIsFlushedByCloseAndByTheDestructor)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << 5;
        EXPECT_EQ(file.GetLength(), 0u);
    }
    EXPECT_EQ(file.GetLength(), 4u);
    {
        // With bNoFlushOnDelete, the destructor drops the buffered int, and the length stays 4.
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar << 6;
    }
    EXPECT_EQ(file.GetLength(), 4u);
}

// ReadString splits on LF and drops a CR just before it. A blank line gives "", and a last line
// without a newline is still returned before false. WriteString writes the text as given, adding
// no CR.
TEST(CArchiveTest, TextLinesAcceptCrLfAndLf)
{
    ExactInput in(hex("61 0D 0A 0A 62 0A 63"));  // "a\r\n\nb\nc"
    CString line;
    const char* expected[] = {"a", "", "b", "c"};
    for (const char* e : expected) {
        ASSERT_TRUE(in.ar().ReadString(line));
        EXPECT_STREQ(line, e);
    }
    EXPECT_FALSE(in.ar().ReadString(line));
    EXPECT_EQ(stored([](CArchive& a) { a.WriteString("x\n"); }), hex("78 0A"));
}

}  // namespace
