#pragma once
// The parameter window of Step 2: the parameter set as ten collapsible
// sections in one scrolling column, laid out by the user's choices, checked
// and written to "ParGen.xml" on OK.
#include "params/ParGenFile.h"
#include "shell/Window.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::params {

// Geometry of the section bodies.
inline constexpr int kHeadingHeight = 24;
inline constexpr int kRowPitch = 28;
inline constexpr int kFirstRowTop = 12;
inline constexpr int kFieldHeight = 22;
// Top of row `row` (1-based) of a section, in the section's coordinates: the
// label's top; fields sit 3 pixels higher.
constexpr int rowTop(int row) { return kHeadingHeight + kFirstRowTop + kRowPitch * (row - 1); }

class TFParGen : public shell::Window {
public:
    explicit TFParGen(shell::Shell& shell);

    void FormShow();
    void Btn_OKClick();
    void Btn_CancelClick();
    bool Controllo_Dati();
    void Move_GroupBoxs();
    void Set_Lang() override;
    // Fills the certificate field beside one of the four "..." buttons.
    void Btn_CertificateClick(form::Control& button);

    // The values as the controls hold them, and the reverse.
    ParSet values() const;
    void setValues(const ParSet& values);

    // The control of a parameter, by element name.
    form::Control& field(std::string_view element) const;

    form::Control& CPG;
    std::array<form::Control*, 10> sections{};
    form::Control* Btn_OK = nullptr;
    form::Control* Btn_Cancel = nullptr;

private:
    enum class RowStyle { Field, Narrow, Check, Octets, Cert };
    struct RowGroup {
        RowStyle style;
        form::Control* lead;                  // label or tick box
        std::vector<form::Control*> parts;    // field(s), dots, button
    };
    void buildSections();
    RowGroup& addRow(int section, RowStyle style, const std::string& lead, std::string_view element);
    void place(std::string_view lead, int row);
    void hideRows(int section);
    void finishSection(int section);
    void stackSections();
    // Fills the lists of fixed items, or those of language texts.
    void fillLists(bool languageLists);
    void octetKey(form::Control& box, char32_t& key);

    std::vector<std::pair<int, RowGroup>> rows_; // section number, row
    std::map<std::string, std::size_t, std::less<>> rowByLead_;
    std::array<form::Control*, kParCount> fields_{};
    std::array<int, 10> fullHeight_{};          // section heights when expanded
    bool backupOnSave_ = false;
    // The Wi-Fi arrangement in use: 0 "Access Point", 1 "Client Mode". "WiFi
    // Direct" keeps the one of the type before; at creation, "Client Mode".
    int wifiArrangement_ = 1;
};

} // namespace tessarel::params
