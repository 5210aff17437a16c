#include "shell/LanguageTable.h"

#include "platform/Files.h"
#include "shell/EnglishTexts.h"
#include "shell/IntegerText.h"
#include "shell/Projects.h"
#include "shell/ShellState.h"
#include "shell/Text.h"

namespace tessarel::shell {

namespace {
const std::string kBlank = " ";
constexpr std::string_view kPilcrow = "\xC2\xB6"; // U+00B6 in UTF-8
constexpr std::string_view kComment = "/#/";

// Start of the code point that ends just before byte `end` of `s`.
std::size_t previousCodePoint(std::string_view s, std::size_t end) {
    std::size_t i = end;
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
    }
    return i;
}
} // namespace

const std::string& LanguageTable::operator[](int n) const {
    if (n < 0 || n >= size()) return kBlank;
    return texts_[static_cast<std::size_t>(n)];
}

void LanguageTable::resetToBuiltIn() {
    texts_.assign(Language_Table_Size, kBlank);
    for (const EnglishText& t : englishTexts()) texts_[static_cast<std::size_t>(t.number)] = t.text;
    bound_ = Language_Bound;
}

void LanguageTable::applyLine(std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.substr(0, 3) != "STR") return;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    // The number runs from the fourth character to the second one before the
    // "=": the character just before the "=" is never part of it, so
    // "STR12=x" sets entry 1.
    const std::size_t numberEnd = previousCodePoint(line, eq);
    std::string_view number = numberEnd > 3 ? trim(line.substr(3, numberEnd - 3)) : std::string_view{};
    auto n = parseInteger(number);
    if (!n || *n < 0 || *n >= bound_) return;

    std::string_view text = trim(line.substr(eq + 1));
    if (text.empty()) return;
    if (auto c = text.find(kComment); c != std::string_view::npos) {
        text = trim(text.substr(0, c));
        if (text.empty()) return; // only a comment: the entry keeps its text
    }
    if (text.substr(0, kPilcrow.size()) == kPilcrow) text.remove_prefix(kPilcrow.size());
    if (auto p = text.find(kPilcrow); p != std::string_view::npos) text = text.substr(0, p);
    texts_[static_cast<std::size_t>(*n)].assign(text);
}

void LanguageTable::applyLanguageText(std::string_view fileBytes) {
    if (texts_.size() < static_cast<std::size_t>(Language_Table_Size)) texts_.resize(Language_Table_Size, kBlank);
    const std::string text = decodeTextFile(fileBytes);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t br = rest.find_first_of("\r\n");
        applyLine(rest.substr(0, br));
        if (br == std::string_view::npos) break;
        std::size_t next = br + 1;
        if (rest[br] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
        rest.remove_prefix(next);
    }
}

bool LanguageTable::Read_Language_File(const std::filesystem::path& path) {
    auto bytes = platform::readFile(path);
    if (!bytes) return false;
    applyLanguageText(*bytes);
    return true;
}

void LanguageTable::Load_Language(const std::filesystem::path& languageFolder, std::string& languageName) {
    resetToBuiltIn();
    // A plain name of the language folder only: the settings file may name
    // anything, and neither an absolute name, "../x" nor a link that leads
    // out of the folder loads a file from elsewhere.
    if (isPlainFolderName(languageName)) {
        const platform::FileRead read =
            platform::readRegularFile(languageFolder / (languageName + ".lng"), platform::kMaxProjectFileBytes, languageFolder);
        if (read.bytes) {
            applyLanguageText(*read.bytes);
            return;
        }
    }
    std::error_code ec;
    languageName = Default_Language;
    const auto english = languageFolder / (std::string(Default_Language) + ".lng");
    if (std::filesystem::is_regular_file(english, ec)) Read_Language_File(english);
}

} // namespace tessarel::shell
