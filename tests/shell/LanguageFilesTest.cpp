// The shipped language files: each sets only entries a language file may
// set and that a window shows, translates every text that is not a name or
// a number, loads through the language table, comes with its 48 x 48 flag,
// and is listed by the options window once copied into the language folder.
#include "app/AppFixture.h"
#include "shell/EnglishTexts.h"
#include "shell/LanguageTable.h"
#include "shell/USoftOptions.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace tessarel;
namespace fs = std::filesystem;

namespace {

const fs::path kShipped = fs::path(TESSAREL_SOURCE_DIR) / "LANGUAGE";
const char* const kLanguages[] = {"Italiano", "Deutsch"};

// Words that every language writes as English does: protocol and product
// names, abbreviations. A text made of these alone (and digits, signs) is
// not due for translation.
bool sameInEveryLanguage(std::string_view text) {
    static const std::set<std::string, std::less<>> names = {
        "OK", "M", "Bus", "MQTT", "QoS", "SSID", "WPA", "WPA2", "WEP", "DNS", "APN", "PIN", "GSM", "GPRS", "LTE",
        "VIFE", "Topic", "Ethernet", "Gateway", "Wi", "Fi", "WiFi", "Direct", "Password", "Baudrate", "Hex", "Name",
        "Port", "Position", "Version", "NTP", "Network", "Time", "Protocol", "TLS", "Transport", "Layer", "Security"};
    std::string word;
    auto known = [&] { return word.empty() || names.count(word) > 0; };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) && !(word.empty() && std::isdigit(static_cast<unsigned char>(c)))) {
            word += c;
            continue;
        }
        if (!known()) return false;
        word.clear();
    }
    return known();
}

// The entry numbers of a file's "STRn = text" lines, in file order.
std::vector<long> entryNumbers(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<long> numbers;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("STR");
        const auto eq = line.find(" =");
        if (at == std::string::npos || eq == std::string::npos) continue;
        numbers.push_back(std::stol(line.substr(at + 3, eq - at - 3)));
    }
    return numbers;
}

} // namespace

TEST(LanguageFiles, EveryShownTextIsTranslatedAndEveryNumberIsInRange) {
    std::map<int, std::string_view> english;
    for (const auto& e : shell::englishTexts()) english[e.number] = e.text;
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        const fs::path file = kShipped / (std::string(language) + ".lng");
        ASSERT_TRUE(fs::exists(file));
        // Each number once, below the bound, and one that a window shows.
        const std::vector<long> numbers = entryNumbers(file);
        std::set<long> seen;
        for (long n : numbers) {
            EXPECT_TRUE(n >= 0 && n < shell::Language_Bound) << n;
            EXPECT_TRUE(english.count(static_cast<int>(n))) << "entry " << n << " has no text of its own";
            EXPECT_TRUE(seen.insert(n).second) << "entry " << n << " set twice";
        }
        // Loaded as the tool loads it: the language stays, no English is left where a translation is due.
        shell::LanguageTable table;
        std::string name = language;
        table.Load_Language(kShipped, name);
        EXPECT_EQ(name, language);
        int translated = 0;
        for (const auto& [n, text] : english) {
            if (n >= shell::Language_Bound) continue; // not settable by a language file
            EXPECT_TRUE(seen.count(n)) << "entry " << n << " is missing";
            if (sameInEveryLanguage(text)) {
                EXPECT_FALSE(table[n].empty()) << n;
                continue;
            }
            EXPECT_NE(table[n], std::string(text)) << "entry " << n << " is still English: " << text;
            // Blanks at either end, where the tool joins a value, are kept.
            EXPECT_EQ(table[n].front() == ' ', text.front() == ' ') << n;
            EXPECT_EQ(table[n].back() == ' ', text.back() == ' ') << n;
            ++translated;
        }
        EXPECT_GT(translated, 450); // the exemption above stays narrow
    }
}

TEST(LanguageFiles, EachLanguageHasItsFlagOf48By48) {
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        const auto bytes = platform::readFile(kShipped / (std::string(language) + ".bmp"));
        ASSERT_TRUE(bytes && bytes->size() > 54);
        const auto le32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes)[at])) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes)[at + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes)[at + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes)[at + 3])) << 24;
        };
        EXPECT_EQ(bytes->substr(0, 2), "BM");
        EXPECT_EQ(le32(2), bytes->size());
        EXPECT_EQ(le32(18), 48u);
        EXPECT_EQ(le32(22), 48u);
    }
}

namespace {
struct ShippedLanguages : test::AppFixture {};
} // namespace

// Copied into the language folder at start, the options window lists each
// language with its flag; a file the user changed afterwards stays.
TEST_F(ShippedLanguages, AreCopiedIntoTheLanguageFolderAndListed) {
    const fs::path folder = dir / "LANGUAGE";
    shell::Install_Shipped_Languages(kShipped, folder);
    start();
    auto& options = *app->FSoftOptions;
    dialogs.modalScripts.push_back([](form::Form& f) { static_cast<shell::TFSoftOptions&>(f).modalResult = form::ModalResult::Cancel; });
    main().Btn_Click(main().Btn_Opz);
    std::vector<std::string> listed, flags;
    for (std::size_t i = 0; i < options.L_L.size(); ++i)
        if (options.L_L[i]->visible) {
            listed.push_back(options.L_L[i]->caption);
            flags.push_back(fs::path(options.I_L[i]->pictureFile).filename().string());
        }
    EXPECT_EQ(listed, (std::vector<std::string>{"Deutsch", "Italiano"}));
    EXPECT_EQ(flags, (std::vector<std::string>{"Deutsch.bmp", "Italiano.bmp"}));

    // The user's own change outlives the next start.
    {
        std::ofstream out(folder / "Deutsch.lng", std::ios::app);
        out << "STR0 = Anfang\n";
    }
    fs::last_write_time(folder / "Deutsch.lng", fs::file_time_type::clock::now() + std::chrono::hours(1));
    shell::Install_Shipped_Languages(kShipped, folder);
    std::ifstream in(folder / "Deutsch.lng");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("STR0 = Anfang"), std::string::npos);
    // A file missing there comes back.
    fs::remove(folder / "Italiano.bmp");
    shell::Install_Shipped_Languages(kShipped, folder);
    EXPECT_TRUE(fs::exists(folder / "Italiano.bmp"));
}
