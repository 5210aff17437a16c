#pragma once
// Reading and writing the tool's XML documents. Every reader takes the
// document's first element as the root, whatever comes before it; element
// texts are kept exactly (blank-only texts included). Documents are written
// without an XML declaration, in UTF-8, atomically.
#include <filesystem>
#include <pugixml.hpp>
#include <optional>
#include <string>

namespace tessarel::shell {

struct XmlLoad {
    bool ok = false;
    // Why not, naming the file: "<file>: <parser message> at offset N", or
    // why the file itself cannot be read ("<file> is a folder, not a file").
    std::string error;
    // Why not, as shown after the file's name: "not well-formed XML: <parser
    // message> at offset N", or the same text as `error` when the file itself
    // cannot be read (that text names the file already).
    std::string problem;
};

// Parse options of every reader.
inline constexpr unsigned kXmlParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Parses a file read with platform::readRegularFile: folders, named pipes
// and files beyond its size bound are refused before anything is parsed.
// With `within`, the file must stay inside that folder (platform::readRegularFile).
XmlLoad loadXml(pugi::xml_document& doc, const std::filesystem::path& path, const std::filesystem::path& within = {});

// A project file that may not exist yet: `exists` is false, and nothing is
// parsed, when there is no file at the path.
struct OptionalXmlLoad : XmlLoad {
    bool exists = false;
};
OptionalXmlLoad loadOptionalXml(pugi::xml_document& doc, const std::filesystem::path& path,
                                const std::filesystem::path& within = {});

// First element child of the document; an empty handle when there is none.
pugi::xml_node rootElement(const pugi::xml_document& doc);

// The text of an element: its character data children, joined.
std::string elementText(pugi::xml_node element);

// The text of root/group/name, or nullopt when an element is missing.
std::optional<std::string> childText(pugi::xml_node parent, const char* name);

// A project document: the root element `rootName`, followed at document
// level by the comment "SW_VERSION = <software version>". Returns the root.
pugi::xml_node startProjectDocument(pugi::xml_document& doc, const char* rootName);

// Serialises without declaration, indented, UTF-8; CR, LF and TAB in
// attribute values are written as character references (pugixml does so).
std::string serializeXml(const pugi::xml_document& doc);

// serializeXml then platform::writeFileAtomic; empty string on success, else the reason.
std::string saveXml(const pugi::xml_document& doc, const std::filesystem::path& path, unsigned newFileMode,
                    const std::filesystem::path& within = {});

} // namespace tessarel::shell
