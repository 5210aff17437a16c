/*
 * Exercises LanguageTable. resetToBuiltIn fills it from englishTexts, applyLanguageText overlays
 * "STRn = text" lines from a file's contents, and Load_Language reads a named file from a folder
 * and falls back to English. englishWith always resets before it applies a file, so each case
 * starts from the built-in texts and shows whether a line changed its entry or was ignored.
 */
#include "shell/EnglishTexts.h"
#include "shell/LanguageTable.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace tessarel::shell;

namespace {
LanguageTable englishWith(std::string_view file) {
    LanguageTable t;
    t.resetToBuiltIn();
    t.applyLanguageText(file);
    return t;
}
} // namespace

TEST(LanguageTable, BuiltInTextsFillTheTableAndOthersAreBlank) {
    LanguageTable t;
    t.resetToBuiltIn();
    ASSERT_EQ(t.size(), 5300);
    EXPECT_EQ(t[0], "Begin");
    EXPECT_EQ(t[9], "None Configuration Opened ");
    EXPECT_EQ(t[18], "Error! Project not Valid");
    EXPECT_EQ(t[751], "Error row ");
    EXPECT_EQ(t[1100], "Row Already used. Do you want to overwrite the values?");
    // Unfilled entries and numbers outside the table read as a single blank, not as an empty
    // string.
    EXPECT_EQ(t[1300], " ");  // reserved block
    EXPECT_EQ(t[-1], " ");
    EXPECT_EQ(t[5300], " ");
    int previous = -1;
    for (const auto& e : englishTexts()) {
        // englishTexts must come in strictly rising number order, with no empty text.
        EXPECT_GT(e.number, previous);
        EXPECT_FALSE(e.text.empty()) << e.number;
        previous = e.number;
    }
}

TEST(LanguageTable, EntryLinesFollowTheFileRules) {
    struct Case {
        const char* line;
        int entry;
        const char* expected;
    };
    // The number is read from after "STR" up to the character just before "=": "STR12=Hello" gives
    // "1" and sets entry 1, and " $C" is hex 12. Text after "/#/" is dropped. A pair of \xB6 bytes
    // keeps the blanks between them, and anything after the closing byte is cut. Lines that are
    // ignored leave the English text in place.
    const Case cases[] = {
        {"STR0 = Inizio", 0, "Inizio"},
        {"   STR0 =    Inizio   ", 0, "Inizio"},
        {"STR12 = Hello /#/ greeting", 12, "Hello"},
        {"STR12 =   \xB6  two blanks  \xB6 tail", 12, "  two blanks  "},
        {"STR9 = \xB6None Configuration Opened \xB6", 9, "None Configuration Opened "},
        {"STR12 = a\xB6" "b", 12, "a"},
        {"STR12 = x = y", 12, "x = y"},
        {"STR $C = hex", 12, "hex"},
        // The character before "=" is never part of the number.
        {"STR12=Hello", 1, "Hello"},
        // Ignored lines: the entry keeps its English text.
        {"STR12 =", 12, "Information"},
        {"STR12 = /#/ note", 12, "Information"},
        {"str12 = x", 12, "Information"},
        {"STR5100 = x", 0, "Begin"},
        {"STR-1 = x", 0, "Begin"},
        {"STRx1 = y", 1, "Step 1"},
        {"STR12 x", 12, "Information"},
        {"; STR12 = x", 12, "Information"},
    };
    for (const auto& c : cases) {
        LanguageTable t = englishWith(c.line);
        EXPECT_EQ(t[c.entry], c.expected) << c.line;
    }
}

TEST(LanguageTable, OnlyTheNamedEntryChangesAndLaterLinesWin) {
    // Lines may end in CR LF, a lone CR or a lone LF. A ";" line and blank lines are skipped, and
    // the second STR1 line replaces the first. Entry 5099 is still settable, while 5100 is not.
    LanguageTable t = englishWith("; heading\r\nSTR0 = Inizio\rSTR1 = Passo 1\nSTR1 = Passo uno\r\n\r\nSTR5099 = last");
    LanguageTable english;
    english.resetToBuiltIn();
    EXPECT_EQ(t[0], "Inizio");
    EXPECT_EQ(t[1], "Passo uno");
    EXPECT_EQ(t[5099], "last");
    for (int n = 2; n < 5099; ++n) ASSERT_EQ(t[n], english[n]) << n;
}

// A UTF-8 byte order mark is skipped. A text starting with FF FE is read as UTF-16 little-endian
// and kept as UTF-8, and the marker byte quotes in the same way in both encodings.
TEST(LanguageTable, ReadsUtf8AndUtf16Files) {
    EXPECT_EQ(englishWith("\xEF\xBB\xBFSTR0 = \xC2\xB6\xC3\xA0 x \xC2\xB6")[0], "\xC3\xA0 x ");
    const std::u16string text = u"STR0 = Zur\u00fcck\r\nSTR1 = \u00b6 a \u00b6";
    std::string le("\xFF\xFE");
    for (char16_t u : text) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
    }
    LanguageTable t = englishWith(le);
    EXPECT_EQ(t[0], "Zur\xC3\xBC" "ck");
    EXPECT_EQ(t[1], " a ");
}

TEST(LanguageTable, LoadLanguageFallsBackToEnglish) {
    tessarel::test::TempDir dir;
    LanguageTable t;
    std::string name = "Italiano";
    dir.write("Italiano.lng", "STR0 = Inizio\n");
    t.Load_Language(dir.path(), name);
    EXPECT_EQ(t[0], "Inizio");
    EXPECT_EQ(name, "Italiano");

    // Switching language starts again from the built-in texts.
    name = "Deutsch";
    // Each load resets first, so Italian entry 0 does not survive the switch to Deutsch.
    dir.write("Deutsch.lng", "STR1 = Schritt 1\n");
    t.Load_Language(dir.path(), name);
    EXPECT_EQ(t[0], "Begin");
    EXPECT_EQ(t[1], "Schritt 1");

    // A missing file: "English", overlaid by English.lng when present.
    name = "Klingon";
    // Load_Language writes back the name it used: "English" when the named file is missing, with
    // English.lng applied over the built-in texts if that file exists.
    t.Load_Language(dir.path(), name);
    EXPECT_EQ(name, "English");
    EXPECT_EQ(t[1], "Step 1");
    dir.write("English.lng", "STR1 = First step\n");
    name = "Klingon";
    t.Load_Language(dir.path(), name);
    EXPECT_EQ(t[1], "First step");
}
