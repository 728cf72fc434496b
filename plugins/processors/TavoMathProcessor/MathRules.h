// The per-channel rules of the math nodes. a and b are one channel (0..255)
// of the two inputs; each rule is computed in int and limited to 0..255 by
// the caller.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace qnmath {

struct SXor { static int Apply(int a, int b) { return a ^ b; } };
struct SAnd { static int Apply(int a, int b) { return a & b; } };
struct SOr { static int Apply(int a, int b) { return a | b; } };
struct SAdd { static int Apply(int a, int b) { return a + b; } };
struct SSubtract { static int Apply(int a, int b) { return a - b; } };
struct SAbsSubtract { static int Apply(int a, int b) { return std::abs(a - b); } };
struct SMultiply { static int Apply(int a, int b) { return a * b; } };
// A zero divisor counts as 1, so black never stops the node.
struct SDivide { static int Apply(int a, int b) { return a / (b != 0 ? b : 1); } };
struct SModulus { static int Apply(int a, int b) { return a % (b != 0 ? b : 1); } };
struct SGreater { static int Apply(int a, int b) { return a > b ? 255 : 0; } };
struct SLess { static int Apply(int a, int b) { return a < b ? 255 : 0; } };
struct SEqual { static int Apply(int a, int b) { return a == b ? 255 : 0; } };
// Unsigned, so a shift by up to 31 bits is defined; the low 8 bits stay.
struct SLeftShift {
    static int Apply(int a, int b) { return static_cast<int>((static_cast<unsigned>(a) << (b % 32)) & 0xFFu); }
};
struct SRightShift {
    static int Apply(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) >> (b % 32)); }
};

inline int Limit(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The rule applied to red, green and blue of two 0x00BBGGRR values.
template <class Rule> inline std::uint32_t Combine(std::uint32_t p, std::uint32_t q)
{
    std::uint32_t r = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((p >> shift) & 0xFF), b = static_cast<int>((q >> shift) & 0xFF);
        r |= static_cast<std::uint32_t>(Limit(Rule::Apply(a, b))) << shift;
    }
    return r;
}

} // namespace qnmath
