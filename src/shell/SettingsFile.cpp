/*
 * Reads and writes the settings XML through two tables of member pointers: kTexts ties a group and
 * element name to a string field of Settings, and kFlags ties elements of one group to bool
 * fields. The reader and the writer walk the same tables in the same order, so an entry added to a
 * table changes both the file layout and what is read back.
 */
#include "shell/SettingsFile.h"

#include "platform/Files.h"
#include "shell/XmlDoc.h"

#include <array>

namespace tessarel::shell {

namespace {

// Each text value sits in its own group element, such as "lastproj" holding "projectname".
struct TextValue {
    const char* group;
    const char* element;
    std::string Settings::*field;
};
struct FlagValue {
    const char* element;
    bool Settings::*field;
};

// The file's values, in the order they are written.
constexpr std::array<TextValue, 3> kTexts{{
    {"lastproj", "projectname", &Settings::Active_Project_Name},
    {"lastipadd", "ipaddress", &Settings::Last_IP_Address},
    {"lastlang", "language", &Settings::Language_Name},
}};
constexpr const char* kFlagGroup = "lastinternet";
constexpr std::array<FlagValue, 4> kFlags{{
    {"enable_internet", &Settings::enable_internet},
    {"enable_update", &Settings::enable_update},
    {"enable_jump_field_tables", &Settings::enable_jump_field_tables},
    {"Double_Click_Auto_Size", &Settings::Double_Click_Auto_Size},
}};

} // namespace

SettingsRead readSettingsFile(const std::filesystem::path& path) {
    SettingsRead result;
    std::error_code ec;
    // A missing path, or one that cannot be checked, gives the defaults with fileFound false.
    if (!std::filesystem::exists(path, ec)) return result;
    result.fileFound = true;
    pugi::xml_document doc;
    // On a parse failure every value keeps its default and `error` holds the message.
    if (XmlLoad load = loadXml(doc, path); !load.ok) {
        result.error = load.error;
        return result;
    }
    pugi::xml_node root = rootElement(doc);
    for (const auto& v : kTexts)
        if (auto text = childText(root.child(v.group), v.element)) result.values.*v.field = *text;
    pugi::xml_node flags = root.child(kFlagGroup);
    for (const auto& f : kFlags)
        if (auto text = childText(flags, f.element)) result.values.*f.field = *text == "1";
    return result;
}

std::string settingsDocument(const Settings& s) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Conf_Settings");
    for (const auto& v : kTexts) root.append_child(v.group).append_child(v.element).text().set((s.*v.field).c_str());
    pugi::xml_node flags = root.append_child(kFlagGroup);
    // Written as "1" or "0", the form the reader tests for.
    for (const auto& f : kFlags) flags.append_child(f.element).text().set(s.*f.field ? "1" : "0");
    return serializeXml(doc);
}

std::string writeSettingsFile(const std::filesystem::path& path, const Settings& s) {
    return platform::writeFileAtomic(path, settingsDocument(s));
}

} // namespace tessarel::shell
