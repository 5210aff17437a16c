// The key dialog: length first, then characters; the key bytes from the left.
#include "scan/UInsertKeyWireless.h"

#include "ProjectShell.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {
struct KeyDialog : ::testing::Test, test::ProjectShell {
    scan::TFInsertKeyWireless w{sh};
};
} // namespace

TEST_F(KeyDialog, ChecksTheLengthFirstThenTheCharacters) {
    // The cases show the order of the checks: "GG" is both short and not hexadecimal yet gets the
    // length message, while the lowercase and blank cases have all 32 characters, so only the
    // character check refuses them.
    struct Case {
        const char* text;
        const char* message; // nullptr: accepted
    } cases[] = {
        {"", "Error!! The Key must contain 16 bytes (32 characters in HEX)"},
        {"GG", "Error!! The Key must contain 16 bytes (32 characters in HEX)"},
        {"0123456789ABCDEF0123456789ABCDE", "Error!! The Key must contain 16 bytes (32 characters in HEX)"},
        {"0123456789ABCDEF0123456789ABCDEG", "Error!! Acceptable characters are from 0 to 9 and from A to F"},
        {"0123456789abcdef0123456789ABCDEF", "Error!! Acceptable characters are from 0 to 9 and from A to F"},
        {"0123456789ABCDEF 123456789ABCDEF", "Error!! Acceptable characters are from 0 to 9 and from A to F"},
        {"7CB55815EA26080028DDEFF13F1CE81B", nullptr},
    };
    // Every case starts from a shown dialog with no messages and modalResult None, so a refusal
    // shows up as one message and an unchanged result, never as a leftover from the case before.
    for (const auto& c : cases) {
        dialogs.messages.clear();
        w.FormShow();
        w.modalResult = form::ModalResult::None;
        w.E_Key.text = c.text;
        w.Btn_OKClick();
        if (c.message) {
            EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.message}) << c.text;
            EXPECT_EQ(w.modalResult, form::ModalResult::None) << c.text;
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(w.modalResult, form::ModalResult::OK);
        }
    }
    // Key() holds the last accepted text read in pairs from the left: "7C" gives the first byte
    // 0x7C, "1B" the sixteenth.
    EXPECT_EQ(w.Key(), (scan::TAesKey{0x7C, 0xB5, 0x58, 0x15, 0xEA, 0x26, 0x08, 0x00, 0x28, 0xDD, 0xEF, 0xF1, 0x3F, 0x1C,
                                       0xE8, 0x1B}));
}

TEST_F(KeyDialog, ShapeAndTexts) {
    EXPECT_EQ(w.clientWidth, 481);
    EXPECT_EQ(w.clientHeight, 47);
    EXPECT_EQ(w.border, form::Border::None);
    EXPECT_EQ(w.L_InsKey.caption, "Insert Key (HEX)");
    EXPECT_EQ(w.Btn_OK.caption, "OK");
    EXPECT_EQ(w.Btn_Cancel.caption, "Cancel");
    EXPECT_TRUE(w.E_Key.upperCase);
    EXPECT_EQ(w.E_Key.maxLength, 32);
    // Cancel checks no text and sets modalResult to Cancel.
    w.Btn_CancelClick();
    EXPECT_EQ(w.modalResult, form::ModalResult::Cancel);
}
