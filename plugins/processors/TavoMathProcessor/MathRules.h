// The per-channel rules of the math nodes. a and b are one channel (0..255)
// of the two inputs; each rule is computed in int and limited to 0..255 by
// the caller.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace qnmath {

// Each rule twice: Apply in int as specified, and Byte, the same result
// limited to 0..255, in a form the vectoriser turns into whole-register
// byte arithmetic (the tests hold the two equal on every pair of bytes).
struct SXor {
    static int Apply(int a, int b) { return a ^ b; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b) { return a ^ b; }
};
struct SAnd {
    static int Apply(int a, int b) { return a & b; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b) { return a & b; }
};
struct SOr {
    static int Apply(int a, int b) { return a | b; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b) { return a | b; }
};
struct SAdd {
    static int Apply(int a, int b) { return a + b; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b)
    {
        const std::uint8_t s = static_cast<std::uint8_t>(a + b);
        return s < a ? 255 : s;
    }
};
struct SSubtract {
    static int Apply(int a, int b) { return a - b; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a - (a < b ? a : b)); }
};
struct SAbsSubtract {
    static int Apply(int a, int b) { return std::abs(a - b); }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b)
    {
        return static_cast<std::uint8_t>((a > b ? a : b) - (a < b ? a : b));
    }
};
struct SMultiply {
    static int Apply(int a, int b) { return a * b; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b)
    {
        const std::uint16_t p = static_cast<std::uint16_t>(a * b);
        return static_cast<std::uint8_t>(p > 255 ? 255 : p);
    }
};
// A zero divisor counts as 1, so black never stops the node. Byte divides
// in float: a quotient of two integers below 256 is never within float
// rounding of the next integer up, so truncation gives the integer quotient.
struct SDivide {
    static int Apply(int a, int b) { return a / (b != 0 ? b : 1); }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b)
    {
        const int d = b != 0 ? b : 1;
        return static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(a) / static_cast<float>(d)));
    }
};
struct SModulus {
    static int Apply(int a, int b) { return a % (b != 0 ? b : 1); }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b)
    {
        const int d = b != 0 ? b : 1;
        const int q = static_cast<int>(static_cast<float>(a) / static_cast<float>(d));
        return static_cast<std::uint8_t>(a - q * d);
    }
};
struct SGreater {
    static int Apply(int a, int b) { return a > b ? 255 : 0; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b) { return a > b ? 255 : 0; }
};
struct SLess {
    static int Apply(int a, int b) { return a < b ? 255 : 0; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b) { return a < b ? 255 : 0; }
};
struct SEqual {
    static int Apply(int a, int b) { return a == b ? 255 : 0; }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b) { return a == b ? 255 : 0; }
};
// Unsigned, so a shift by up to 31 bits is defined; the low 8 bits stay.
// b % 32 is b & 31 for the byte b.
struct SLeftShift {
    static int Apply(int a, int b) { return static_cast<int>((static_cast<unsigned>(a) << (b % 32)) & 0xFFu); }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b)
    {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(a) << (b & 31));
    }
};
struct SRightShift {
    static int Apply(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) >> (b % 32)); }
    static std::uint8_t Byte(std::uint8_t a, std::uint8_t b)
    {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(a) >> (b & 31));
    }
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
