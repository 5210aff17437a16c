#pragma once
// Built-in English texts of the language table, by entry number.
#include <span>
#include <string_view>

namespace tessarel::shell {

struct EnglishText {
    int number;
    std::string_view text; // UTF-8
};

// Every entry that has a built-in English text, in increasing entry order.
// Entries not listed hold a single blank.
std::span<const EnglishText> englishTexts();

} // namespace tessarel::shell
