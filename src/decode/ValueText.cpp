// Value text of a decoded record: general format with 15 significant digits.
//
// The digits are the exact value rounded to 15 significant digits, exact ties
// away from zero. Values of ordinary size are rounded with 128-bit integer
// arithmetic on the binary mantissa; the rest go through the C library's exact
// decimal conversion.
#include "decode/UDecode_MBus.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::scan {
namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kPow10u[] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL};
constexpr std::uint64_t kLow15 = 100000000000000ULL;   // 10^14
constexpr std::uint64_t kHigh15 = 1000000000000000ULL; // 10^15

// 5^0 .. 5^24.
constexpr auto kPow5 = [] {
    std::array<std::uint64_t, 25> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
    return p;
}();

// 15 significant digits of a positive finite value and the decimal exponent
// of the first digit after rounding.
struct Digits {
    std::uint64_t q;
    int d;
};

// value = m / 2^s exactly. Fills `out` and returns true when the value is in
// the range that 128-bit arithmetic covers.
bool roundExact(std::uint64_t m, int s, Digits& out) {
    if (s < 0 || s > 120) return false;
    // First guess of the decimal exponent from the binary one: the value lies
    // in [2^(63-s), 2^(64-s)).
    int d = static_cast<int>(std::floor((63 - s) * 0.30102999566398120));
    for (int attempt = 0; attempt < 3; ++attempt) {
        int t = 14 - d;
        if (t < -6 || t > 24) return false;
        u128 q;
        bool up;
        if (t >= 0) {
            u128 num = static_cast<u128>(m) * kPow5[static_cast<std::size_t>(t)]; // < 2^120
            int shift = s - t;
            if (shift <= 0) {
                if (-shift > 6) return false;
                q = num << -shift;
                up = false;
            } else {
                q = num >> shift;
                u128 rem = num & ((static_cast<u128>(1) << shift) - 1);
                up = rem >= (static_cast<u128>(1) << (shift - 1));
            }
        } else {
            if (s > 64) return false;
            u128 den = static_cast<u128>(kPow10u[-t]) << s;
            q = m / den;
            u128 rem = m % den;
            up = rem * 2 >= den;
        }
        if (q >= kHigh15) {
            ++d;
            continue;
        }
        if (q < kLow15) {
            --d;
            continue;
        }
        out.q = static_cast<std::uint64_t>(q) + (up ? 1 : 0);
        out.d = d;
        if (out.q == kHigh15) {
            out.q = kLow15;
            ++out.d;
        }
        return true;
    }
    return false;
}

// Rounding through the exact decimal expansion of the C library.
Digits roundByPrintf(long double a) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.40Le", a);
    // buf: d.dddd...e±x with 41 digits
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int d0 = std::atoi(p + 1);
    bool up;
    char next = digits[15];
    if (next != '5') {
        up = next > '5';
    } else {
        bool restZero = digits.find_first_not_of('0', 16) == std::string::npos;
        if (!restZero) {
            up = true;
        } else {
            // Either an exact tie (rounded away) or a value whose expansion
            // goes on beyond the printed digits: look at all of them.
            std::vector<char> exact(17000);
            std::snprintf(exact.data(), exact.size(), "%.16500Le", a);
            std::string all;
            for (const char* e = exact.data(); *e && *e != 'e'; ++e)
                if (*e >= '0' && *e <= '9') all += *e;
            up = all.size() > 15 && all[15] >= '5';
        }
    }
    std::uint64_t q = std::strtoull(digits.substr(0, 15).c_str(), nullptr, 10) + (up ? 1 : 0);
    Digits r{q, d0};
    if (r.q == kHigh15) {
        r.q = kLow15;
        ++r.d;
    }
    return r;
}

// The mantissa and binary exponent of a positive normal long double in the
// x87 extended format (64-bit mantissa with its leading bit), read from its
// bits; false for other formats and for subnormal numbers.
bool binaryParts(long double a, std::uint64_t& m, int& s) {
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &a, sizeof a);
    std::uint64_t mantissa;
    std::uint16_t exponent;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&exponent, bytes + 8, 2);
    exponent &= 0x7FFF;
    if (exponent == 0 || !(mantissa >> 63)) return false;
    m = mantissa;
    s = 16446 - exponent; // a = m * 2^(exponent - 16383 - 63)
    return true;
#else
    (void)a;
    (void)m;
    (void)s;
    return false;
#endif
}

} // namespace

std::size_t Value_Text_To(char* out, long double value, char decimalSeparator) {
    char* o = out;
    const auto text = [&](std::string_view t) {
        for (char c : t) *o++ = c;
        return static_cast<std::size_t>(o - out);
    };
    if (std::isnan(value)) return text("NAN");
    if (std::isinf(value)) return text(value < 0 ? "-INF" : "INF");
    if (value == 0) return text("0");
    const bool negative = value < 0;
    const long double a = negative ? -value : value;

    // a = m / 2^s with the 64-bit mantissa m.
    std::uint64_t m = 0;
    int s = 0;
    if (!binaryParts(a, m, s)) {
        int ex = 0;
        long double fr = std::frexp(a, &ex); // a = fr * 2^ex, fr in [0.5, 1)
        m = static_cast<std::uint64_t>(std::ldexp(fr, 64));
        s = 64 - ex;
    }
    Digits dg{};
    if (!roundExact(m, s, dg)) dg = roundByPrintf(a);

    // Significant digits without trailing zeros.
    char digits[16];
    int len = 15;
    std::uint64_t q = dg.q;
    static constexpr auto kPairs = [] {
        std::array<char, 200> p{};
        for (int i = 0; i < 100; ++i) {
            p[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
            p[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
        }
        return p;
    }();
    for (int i = 13; i >= 1; i -= 2) {
        const auto pair = static_cast<std::size_t>(2 * (q % 100));
        q /= 100;
        digits[i] = kPairs[pair];
        digits[i + 1] = kPairs[pair + 1];
    }
    digits[0] = static_cast<char>('0' + q);
    while (len > 1 && digits[len - 1] == '0') --len;

    if (negative) *o++ = '-';
    const int d = dg.d;
    // Fixed-point while the shown value lies from 0.00001 up to 15 integer digits.
    if (d >= -5 && d <= 14) {
        if (d >= 0) {
            for (int i = 0; i <= d; ++i) *o++ = i < len ? digits[i] : '0';
            if (len > d + 1) {
                *o++ = decimalSeparator;
                for (int i = d + 1; i < len; ++i) *o++ = digits[i];
            }
        } else {
            *o++ = '0';
            *o++ = decimalSeparator;
            for (int i = 0; i < -d - 1; ++i) *o++ = '0';
            for (int i = 0; i < len; ++i) *o++ = digits[i];
        }
    } else {
        *o++ = digits[0];
        if (len > 1) {
            *o++ = decimalSeparator;
            for (int i = 1; i < len; ++i) *o++ = digits[i];
        }
        *o++ = 'E';
        if (d < 0) *o++ = '-';
        // The exponent of a long double has at most four decimal digits.
        char exponent[8];
        int n = 0;
        for (int e = d < 0 ? -d : d; n == 0 || e > 0; e /= 10) exponent[n++] = static_cast<char>('0' + e % 10);
        while (n > 0) *o++ = exponent[--n];
    }
    return static_cast<std::size_t>(o - out);
}

std::string Value_Text(long double value, char decimalSeparator) {
    char text[Value_Text_Max];
    return std::string(text, Value_Text_To(text, value, decimalSeparator));
}

} // namespace tessarel::scan
