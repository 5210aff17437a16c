/*
 * Loads project XML files into a ProjectXml and reads "ParGen.xml" element texts through
 * ParGenReader, turning failures into CompileError messages. Both loaders clear the record first;
 * takeResult then marks it present and sets its root only after a well-formed parse. A missing
 * file is not an error and simply stays absent. Every ParGenReader accessor goes through text, so
 * an absent file reads as if every element were missing.
 */
#include "image/ProjectXml.h"

#include "image/CompileError.h"
#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/XmlDoc.h"


namespace tessarel::image {

namespace fs = std::filesystem;

namespace {
// present is set only after a successful parse. On a parse failure the loader's earlier reset
// leaves it false, and the message gives the parser's offset.
void takeResult(ProjectXml& file, const pugi::xml_parse_result& result) {
    if (!result)
        throw CompileError("The file \"" + file.name + "\" is not well-formed XML: " + result.description() +
                           " at offset " + std::to_string(result.offset) + ".");
    file.present = true;
    file.root = shell::rootElement(file.doc);
}
} // namespace

void Load_Project_File(ProjectXml& file, const fs::path& folder, const char* name) {
    file.name = name;
    file.present = false;
    // Clearing before the read leaves no earlier document behind when the file is missing or fails
    // to load.
    file.doc.reset();
    file.root = {};
    const platform::FileRead read = platform::readRegularFile(folder / name, platform::kMaxProjectFileBytes, folder);
    // A file that does not exist leaves the record absent. A file that is found but not read
    // throws with the read's error text.
    if (!read.found) return;
    if (!read.bytes) throw CompileError(read.error + ".");
    takeResult(file, file.doc.load_buffer(read.bytes->data(), read.bytes->size(), shell::kXmlParseOptions));
}

void Load_Project_Text(ProjectXml& file, std::string_view text, const char* name) {
    file.name = name;
    file.present = false;
    file.root = {};
    takeResult(file, file.doc.load_buffer(text.data(), text.size(), shell::kXmlParseOptions));
}

std::optional<std::string> ParGenReader::text(const char* name) const {
    if (!file_.present) return std::nullopt;
    return shell::childText(file_.root, name);
}

std::optional<std::int64_t> ParGenReader::integer(const char* name) const {
    auto t = text(name);
    if (!t) return std::nullopt;
    return shell::parseInteger(*t);
}

// True only when the element exists and its text is "1"; any other text or an absent element gives
// false.
bool ParGenReader::isOne(const char* name) const {
    auto t = text(name);
    return t && *t == "1";
}

// A missing element and non-integer text throw different messages, both with an empty location,
// for example "ParGen.xml: the element "Meter_Baud" is missing."
std::int64_t ParGenReader::required(const char* name) const {
    auto t = text(name);
    if (!t) throw CompileError(Missing_Element_Message(file_.name, {}, name));
    auto v = shell::parseInteger(*t);
    if (!v) throw CompileError(Not_Integer_Message(file_.name, {}, "the element \"" + std::string(name) + "\"", *t));
    return *v;
}

namespace {
// The location is added only when non-empty: ("a.xml", "row 3") gives "a.xml, row 3: ", and
// ("a.xml", "") gives "a.xml: ".
std::string prefix(std::string_view file, std::string_view where) {
    std::string p = std::string(file);
    if (!where.empty()) p += ", " + std::string(where);
    return p + ": ";
}
} // namespace

std::string Missing_Element_Message(std::string_view file, std::string_view where, std::string_view element) {
    return prefix(file, where) + "the element \"" + std::string(element) + "\" is missing.";
}

std::string Missing_Attribute_Message(std::string_view file, std::string_view where, std::string_view attribute) {
    return prefix(file, where) + "the attribute \"" + std::string(attribute) + "\" is missing.";
}

std::string Not_Integer_Message(std::string_view file, std::string_view where, std::string_view what,
                                std::string_view value) {
    return prefix(file, where) + std::string(what) + " holds \"" + std::string(value) + "\", which is not an integer.";
}

} // namespace tessarel::image
