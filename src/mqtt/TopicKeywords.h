#pragma once
// The keywords of topic names and publish templates ("$VALUE$", ...): the
// converter expands them when it publishes; a subscriber turns a topic
// template into a subscription filter and reads the addresses back from a
// topic that arrives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessarel::mqtt {

// In the order of the template window's keyword list.
enum class TKeyword : std::uint8_t {
    Primary, Secondary, Value, Unit_Number1, Unit1, Unit_Number2, Unit2, Node_State, Access_Number,
    Rssi, Vif, Vife, Dif, Dife, Data, Time, Position,
};
inline constexpr std::size_t Keyword_Count = 17;
inline constexpr std::array<std::string_view, Keyword_Count> Keyword_Names = {
    "$PRIMARY$", "$SECONDARY$", "$VALUE$", "$UNIT_NUMBER1$", "$UNIT1$", "$UNIT_NUMBER2$", "$UNIT2$", "$NODE_STATE$",
    "$ACCESS_NUMBER$", "$RSSI$", "$VIF$", "$VIFE$", "$DIF$", "$DIFE$", "$DATA$", "$TIME$", "$POSITION$",
};

// One value per keyword, by TKeyword.
struct TKeywordValues {
    std::array<std::string, Keyword_Count> values;
    std::string& operator[](TKeyword k) { return values[static_cast<std::size_t>(k)]; }
    const std::string& operator[](TKeyword k) const { return values[static_cast<std::size_t>(k)]; }
};

// What "$SECONDARY$" holds for a radio meter: its identification number as
// eight hexadecimal digits, as the scan window shows it.
std::string Radio_Address_Text(std::uint32_t address);

// The keyword that starts `text`, if any.
std::optional<TKeyword> Keyword_At(std::string_view text);

// Appends `text` to `out` with every keyword replaced by its value; any other
// "$" is kept as it is.
void Expand_Keywords(std::string_view text, const TKeywordValues& values, std::string& out);

// The subscription filter of a topic template: every level that holds a
// keyword becomes the one-level wildcard "+".
std::string Topic_Filter(std::string_view topicTemplate);

// Whether `topic` can be an expansion of `topicTemplate` (a keyword stands for
// any text without "/"); `primary` and `secondary` receive what stands at the
// first "$PRIMARY$" and "$SECONDARY$".
bool Topic_Matches(std::string_view topicTemplate, std::string_view topic, std::string* primary = nullptr,
                   std::string* secondary = nullptr);

} // namespace tessarel::mqtt
