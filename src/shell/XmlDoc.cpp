/*
 * Loads project XML through platform::readRegularFile and pugixml, reports failures in two
 * phrasings, reads element text, and writes documents back atomically. parse is the step both
 * loaders share. StringWriter collects serializeXml's output and escapes carriage returns, and
 * saveXml hands the result to platform::writeFileAtomic.
 */
#include "shell/XmlDoc.h"

#include <algorithm>

#include "platform/Files.h"
#include "shell/ShellState.h"


namespace tessarel::shell {

namespace {
XmlLoad parse(pugi::xml_document& doc, const std::filesystem::path& path, const platform::FileRead& file) {
    // Resetting first means a failed load leaves an empty document, never a mix with an earlier
    // one.
    doc.reset();
    if (!file.bytes) {
        // A file that exists but could not be read keeps the reader's own reason. Only an absent
        // file gets the "no such file" text, which is used for both error and problem.
        const std::string why = file.found ? file.error : path.filename().string() + ": no such file";
        return {false, why, why};
    }
    const pugi::xml_parse_result r = doc.load_buffer(file.bytes->data(), file.bytes->size(), kXmlParseOptions);
    if (r) return {true, {}, {}};
    const std::string reason = std::string(r.description()) + " at offset " + std::to_string(r.offset);
    return {false, path.filename().string() + ": " + reason, "not well-formed XML: " + reason};
}
} // namespace

XmlLoad loadXml(pugi::xml_document& doc, const std::filesystem::path& path, const std::filesystem::path& within) {
    return parse(doc, path, platform::readRegularFile(path, platform::kMaxProjectFileBytes, within));
}

OptionalXmlLoad loadOptionalXml(pugi::xml_document& doc, const std::filesystem::path& path,
                                const std::filesystem::path& within) {
    OptionalXmlLoad result;
    const platform::FileRead file = platform::readRegularFile(path, platform::kMaxProjectFileBytes, within);
    result.exists = file.found;
    // The load fields are overwritten only when a file is present. For an absent file, ok stays
    // false and error stays empty.
    if (result.exists) static_cast<XmlLoad&>(result) = parse(doc, path, file);
    return result;
}

pugi::xml_node rootElement(const pugi::xml_document& doc) {
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

std::string elementText(pugi::xml_node element) {
    std::string text;
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    return text;
}

std::optional<std::string> childText(pugi::xml_node parent, const char* name) {
    // Looks up a direct child by name; when several children share that name, the first one is
    // used.
    pugi::xml_node child = parent.child(name);
    if (!child) return std::nullopt;
    return elementText(child);
}

namespace {
// Collects the serialised document. A carriage return can reach the output
// only from element text (the serialiser writes attribute values' CR as a
// character reference itself): written raw, a reader would turn CR LF into
// LF, so it is written as a character reference too.
class StringWriter : public pugi::xml_writer {
public:
    std::string out;
    void write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        for (const char* end = p + size; p != end;) {
            const char* cr = std::find(p, end, '\r');
            out.append(p, cr);
            if (cr == end) break;
            // For example, the bytes a, CR, b are written as "a&#13;b".
            out += "&#13;";
            p = cr + 1;
        }
    }
};
} // namespace

pugi::xml_node startProjectDocument(pugi::xml_document& doc, const char* rootName) {
    pugi::xml_node root = doc.append_child(rootName);
    doc.append_child(pugi::node_comment).set_value(("SW_VERSION = " + std::string(Software_Version)).c_str());
    return root;
}

std::string serializeXml(const pugi::xml_document& doc) {
    StringWriter w;
    doc.save(w, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

std::string saveXml(const pugi::xml_document& doc, const std::filesystem::path& path, unsigned newFileMode,
                    const std::filesystem::path& within) {
    return platform::writeFileAtomic(path, serializeXml(doc), newFileMode, within);
}

} // namespace tessarel::shell
