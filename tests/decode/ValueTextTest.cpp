// Value text: 15 significant digits, exact ties away from zero, fixed-point
// from 0.00001 up to 15 integer digits, "E" notation otherwise.
#include "decode/UDecode_MBus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tessarel::scan::Value_Text;

// Each case is formatted with '.' as the separator, and the streamed text names the failing case.
// The 12345 × milli case shows why fifteen digits matter: milli is the float nearest 0.001,
// widened, so the product is a little above 12.345. Fifteen significant digits expose that float
// error as "12.345000586356".
TEST(ValueText, GeneralFormatWithFifteenDigits) {
    struct Case {
        long double value;
        const char* text;
    };
    // Widened from float on purpose, so the product keeps the float's representation error instead
    // of being the exact long double 0.001.
    const long double milli = static_cast<long double>(1e-3f);
    const Case cases[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {1.0L, "1"},
        {-2.5L, "-2.5"},
        {12345 * milli, "12.345000586356"},
        {123.456L, "123.456"},
        {0.1L, "0.1"},
        {1.0L / 3, "0.333333333333333"},
        {2.0L / 3, "0.666666666666667"},
        {-2.0L / 3, "-0.666666666666667"},
        {999999999999999.0L, "999999999999999"},
        {123456789012345.0L, "123456789012345"},
        {1e15L, "1E15"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {999999999999999.9L, "1E15"},        // rounds up to 16 integer digits
        {9223372036854775807.0L, "9.22337203685478E18"},
        {1.5e20L, "1.5E20"},
        {-1.5e20L, "-1.5E20"},
        {1e300L, "1E300"},
        {0.00001L, "0.00001"},
        {0.0000123L, "0.0000123"},
        {0.00000999999999999999999L, "0.00001"}, // shown value is 0.00001
        {0.000009L, "9E-6"},
        {0.0000095L, "9.5E-6"},
        {1.5e-7L, "1.5E-7"},
        {-1.25e-10L, "-1.25E-10"},
        {1e-4000L, "1E-4000"},
        {0.5L, "0.5"},
        {1024.0L * 1024 * 1024 * 1024, "1099511627776"},
    };
    for (const Case& c : cases) EXPECT_EQ(Value_Text(c.value, '.'), c.text) << c.text;
}

// A tie exists only when the digit after the fifteenth is exactly 5 with nothing behind it. For
// example, 100000000000000.5 has fifteen integer digits, so the .5 is the dropped digit and rounds
// up to ...001. The nextafter case sits one step below that tie and rounds down.
TEST(ValueText, ExactTiesRoundAwayFromZero) {
    struct Case {
        long double value;
        const char* text;
    };
    const Case cases[] = {
        {100000000000000.5L, "100000000000001"},
        {-100000000000000.5L, "-100000000000001"},
        {100000000000001.5L, "100000000000002"},
        {1000000000000005.0L, "1.00000000000001E15"},
        {1000000000000025.0L, "1.00000000000003E15"},
        {1.000000000000005e21L, "1.00000000000001E21"}, // exact in extended precision
        {std::nextafter(100000000000000.5L, 0.0L), "100000000000000"}, // just below the tie
        {12.3456789012345L, "12.3456789012345"},
    };
    for (const Case& c : cases) EXPECT_EQ(Value_Text(c.value, '.'), c.text) << c.text;
}

// NaN loses its sign, while infinity keeps it. The separator replaces only the decimal point, in E
// notation too. An integer such as 1234 has no point to replace.
TEST(ValueText, SpecialValuesAndSeparator) {
    EXPECT_EQ(Value_Text(std::numeric_limits<float>::quiet_NaN(), '.'), "NAN");
    EXPECT_EQ(Value_Text(-std::numeric_limits<float>::quiet_NaN(), '.'), "NAN");
    EXPECT_EQ(Value_Text(std::numeric_limits<float>::infinity(), '.'), "INF");
    EXPECT_EQ(Value_Text(-std::numeric_limits<float>::infinity(), '.'), "-INF");
    EXPECT_EQ(Value_Text(-2.5L, ','), "-2,5");
    EXPECT_EQ(Value_Text(1.5e-7L, ','), "1,5E-7");
    EXPECT_EQ(Value_Text(1234.0L, ','), "1234");
}
