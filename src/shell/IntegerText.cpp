#include "shell/IntegerText.h"

#include <limits>

namespace tessarel::shell {
namespace {

// The reading rule over characters from `p` until `atEnd(p)`: one body for
// texts with a length and for NUL-terminated ones (no length pass first).
template <class AtEnd> std::optional<std::int64_t> parse(const char* p, AtEnd atEnd) {
    bool negative = false;
    if (!atEnd(p) && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    unsigned base = 10;
    if (!atEnd(p) && *p == '$') {
        base = 16;
        ++p;
    } else if (!atEnd(p) && *p == '0' && !atEnd(p + 1) && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (atEnd(p)) return std::nullopt;
    // Magnitude limit: 2^63 for a negative value, 2^63 - 1 otherwise. Up to
    // 18 decimal or 15 hexadecimal digits cannot leave the range, so only
    // longer texts pay for the overflow test (a division per digit).
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1u : 0u);
    const unsigned safeDigits = base == 10 ? 18u : 15u;
    std::uint64_t value = 0;
    for (unsigned count = 0; !atEnd(p); ++p, ++count) {
        const char ch = *p;
        unsigned digit;
        if (ch >= '0' && ch <= '9') digit = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f') digit = static_cast<unsigned>(ch - 'a' + 10);
        else if (base == 16 && ch >= 'A' && ch <= 'F') digit = static_cast<unsigned>(ch - 'A' + 10);
        else return std::nullopt;
        if (count >= safeDigits && value > (limit - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    if (negative) return value == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
    return static_cast<std::int64_t>(value);
}

} // namespace

std::optional<std::int64_t> parseInteger(std::string_view s) {
    const char* end = s.data() + s.size();
    return parse(s.data(), [end](const char* p) { return p == end; });
}

std::optional<std::int64_t> parseInteger(const char* s) {
    return parse(s, [](const char* p) { return *p == '\0'; });
}

} // namespace tessarel::shell
