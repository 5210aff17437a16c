#pragma once
// The parameter set of the converter and its file "ParGen.xml": the 113
// values in file order, how each maps to its control, their defaults, and
// reading and writing the file.
#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tessarel::params {

// How an element's text maps to its control.
enum class ParKind {
    Index,    // position of the chosen list item, decimal
    Flag,     // "1" ticked, "0" clear; only exactly "1" ticks
    NumFlag,  // as Flag, but any integer text of value 1 ticks ("01")
    Text,     // the control's text exactly
    ItemText, // the chosen item's text; read back without regard to letter case
    Fixed,    // always the default, whatever the control shows
};

// One list item: a fixed text, or an entry of the language table.
struct ListItem {
    std::string_view fixed;
    int textNumber = -1;
};

struct ParDef {
    std::string_view element;
    std::string_view control;
    ParKind kind;
    std::string_view defaultValue; // index as decimal, flag "0"/"1", text, item text
    std::span<const ListItem> items{}; // Index and ItemText kinds
    bool hidden = false;               // never shown by the window
};

inline constexpr std::size_t kParCount = 113;

// The 113 parameters in file order.
std::span<const ParDef, kParCount> parDefs();

// Position of an element in parDefs(), or kParCount when unknown.
std::size_t parIndex(std::string_view element);

// The value of one parameter as its control holds it.
struct ParValue {
    int index = 0;      // Index, ItemText
    bool checked = false; // Flag, NumFlag
    std::string text;   // Text, Fixed texts
    bool operator==(const ParValue&) const = default;
};

struct ParSet {
    std::array<ParValue, kParCount> values;
    ParValue& operator[](std::string_view element);
    const ParValue& operator[](std::string_view element) const;
    bool operator==(const ParSet&) const = default;
};

// Values shown when a project has no parameter file.
ParSet defaultParSet();

// The value taken for one element that is missing from a file (the same as
// defaultParSet but for `MQTT_ASync_Send_Time`, which is then empty).
ParValue missingValue(const ParDef& def);

// Converts an element text by the element's kind; an index beyond its list
// shows, and is saved as, the first item.
ParValue readValue(const ParDef& def, std::string_view text);

// The text written for a value.
std::string writtenText(const ParDef& def, const ParValue& value);

struct ParLoad {
    ParSet values;
    bool fileExists = false;
    // Not empty when the file exists but cannot be loaded: not well-formed XML,
    // or not a file that may be read (a folder, a named pipe, too large).
    std::string error;
    std::string problem; // the same as shown after the file's name (shell::XmlLoad)
};

// Loads a parameter file; a missing file gives the defaults, a file that
// cannot be loaded gives the defaults and why.
ParLoad loadParGen(const std::filesystem::path& file);

// The whole document text as saved.
std::string parGenDocument(const ParSet& values);

// The working mode of a project as the other windows read it: Working_Mode
// of its "ParGen.xml" as an integer; 0 when the file, the element or the
// number is missing.
int readWorkingMode(const std::filesystem::path& parGenFile);

// readWorkingMode with the reason when its 0 is only the fallback for a file
// that exists: the file cannot be loaded, or the element is missing or not a
// number. A missing file reads as 0 with no reason (a project without
// parameters has the default mode).
struct WorkingModeRead {
    int mode = 0;
    std::string problem;
};
WorkingModeRead readWorkingModeWithReason(const std::filesystem::path& parGenFile);

// Writes the file atomically; empty on success, else the reason. The file
// holds passwords: a new file is readable by its owner only, and a replaced
// file keeps its permissions.
std::string saveParGen(const ParSet& values, const std::filesystem::path& file);

} // namespace tessarel::params
