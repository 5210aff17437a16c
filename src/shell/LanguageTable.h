#pragma once
// The language table: every text the tool shows, by entry number, filled
// with the built-in English texts and overlaid by a language file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::shell {

inline constexpr int Language_Table_Size = 5300;
inline constexpr int Language_Bound = 5100; // language files set entries below this only

class LanguageTable {
public:
    LanguageTable() = default; // empty until Load_Language or reset

    // Entry n; a single blank for a number outside the table.
    const std::string& operator[](int n) const;
    int size() const { return static_cast<int>(texts_.size()); }
    int bound() const { return bound_; }

    // Fills the table with the built-in English texts and sets the bound.
    void resetToBuiltIn();
    // Applies the lines of a language file held in memory (any encoding the
    // file may have; see decodeTextFile).
    void applyLanguageText(std::string_view fileBytes);
    // Applies a language file; false when it cannot be read.
    bool Read_Language_File(const std::filesystem::path& path);
    // Rebuilds from the built-in texts and overlays `languageFolder`/`languageName`.lng;
    // when that file is missing, sets `languageName` to "English" and overlays
    // "English.lng" when present.
    void Load_Language(const std::filesystem::path& languageFolder, std::string& languageName);

private:
    void applyLine(std::string_view line);
    std::vector<std::string> texts_;
    int bound_ = Language_Bound;
};

} // namespace tessarel::shell
