#pragma once
// The dialog in which the user enters a wireless meter's AES key.
#include "scan/Aes.h"
#include "shell/Window.h"

namespace tessarel::scan {

class TFInsertKeyWireless : public shell::Window {
public:
    explicit TFInsertKeyWireless(shell::Shell& shell);

    void Set_Lang() override;
    void FormShow();
    void Btn_OKClick();
    void Btn_CancelClick();

    // The key of the last accepted entry.
    const TAesKey& Key() const { return key_; }

    form::Control& L_InsKey;
    form::Control& E_Key;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;

private:
    TAesKey key_{};
};

} // namespace tessarel::scan
