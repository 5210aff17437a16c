// Value text of a decoded record: general format with 15 significant digits.
//
// The digits are the exact value rounded to 15 significant digits, exact ties
// away from zero. Values of ordinary size are rounded with 128-bit integer
// arithmetic on the binary mantissa; the rest go through the C library's exact
// decimal conversion.
#include "scan/UDecode_MBus.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

} // namespace

std::string Value_Text(long double value, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    const bool negative = value < 0;
    const long double a = negative ? -value : value;

    int ex = 0;
    long double fr = std::frexp(a, &ex); // a = fr * 2^ex, fr in [0.5, 1)
    auto m = static_cast<std::uint64_t>(std::ldexp(fr, 64));
    Digits dg{};
    if (!roundExact(m, 64 - ex, dg)) dg = roundByPrintf(a);

    // Significant digits without trailing zeros.
    char digits[16];
    int len = 15;
    std::uint64_t q = dg.q;
    for (int i = 14; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    while (len > 1 && digits[len - 1] == '0') --len;

    std::string out;
    if (negative) out += '-';
    const int d = dg.d;
    // Fixed-point while the shown value lies from 0.00001 up to 15 integer digits.
    if (d >= -5 && d <= 14) {
        if (d >= 0) {
            for (int i = 0; i <= d; ++i) out += i < len ? digits[i] : '0';
            if (len > d + 1) {
                out += decimalSeparator;
                out.append(digits + d + 1, static_cast<std::size_t>(len - d - 1));
            }
        } else {
            out += '0';
            out += decimalSeparator;
            out.append(static_cast<std::size_t>(-d - 1), '0');
            out.append(digits, static_cast<std::size_t>(len));
        }
    } else {
        out += digits[0];
        if (len > 1) {
            out += decimalSeparator;
            out.append(digits + 1, static_cast<std::size_t>(len - 1));
        }
        out += 'E';
        if (d < 0) out += '-';
        out += std::to_string(d < 0 ? -d : d);
    }
    return out;
}

} // namespace tessarel::scan
