/*
 * A dialog for one wireless AES key. The constructor lays out and wires the controls, and each
 * show clears the entry. OK accepts exactly 32 characters that parseAesKey takes, then stores the
 * key and closes with OK. The caller reads Key() afterwards.
 */
#include "scan/UInsertKeyWireless.h"

#include "scan/HexText.h"

namespace tessarel::scan {

namespace {
// Message numbers for shell().error; 3000..3002 are the control texts below.
enum Txt {
    TxtBadCharacters = 3003,
    TxtBadLength = 3004,
};

constexpr shell::ControlText kTexts[] = {
    {"L_InsKey", 3000},
    {"Btn_OK", 3001},
    {"Btn_Cancel", 3002},
};
} // namespace

TFInsertKeyWireless::TFInsertKeyWireless(shell::Shell& s)
    : Window("TFInsertKeyWireless", s),
      L_InsKey(label("L_InsKey", 8, 16)),
      E_Key(add(form::Kind::Edit, "E_Key")),
      Btn_OK(button("Btn_OK", 366, 11, 52, 26)),
      Btn_Cancel(button("Btn_Cancel", 423, 11, 52, 26)) {
    clientWidth = 481;
    clientHeight = 47;
    border = form::Border::None;
    E_Key.bounds = {110, 13, 250, 22};
    E_Key.maxLength = 32;
    E_Key.upperCase = true;
    focusControl = E_Key.name();
    defaultButton = Btn_OK.name();
    onShow = [this] { FormShow(); };
    Btn_OK.onClick = [this] { Btn_OKClick(); };
    setCancel(Btn_Cancel, [this] { Btn_CancelClick(); });
    Set_Lang();
}

void TFInsertKeyWireless::Set_Lang() { applyTexts(kTexts); }

void TFInsertKeyWireless::FormShow() {
    E_Key.text.clear();
    focusControl = E_Key.name();
}

void TFInsertKeyWireless::Btn_OKClick() {
    const std::string& t = E_Key.text;
    // The edit's maxLength is also 32, so a short entry is the usual case caught here.
    if (t.size() != 32) {
        shell().error(TxtBadLength);
        return;
    }
    // The edit takes capitals only: a small letter never reaches here.
    const auto key = parseAesKey(t);
    if (!key || t.find_first_of("abcdef") != std::string::npos) {
        shell().error(TxtBadCharacters);
        return;
    }
    // key_ changes only on acceptance, so after Cancel, Key() still returns the last accepted key.
    key_ = *key;
    modalResult = form::ModalResult::OK;
}

void TFInsertKeyWireless::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

} // namespace tessarel::scan
