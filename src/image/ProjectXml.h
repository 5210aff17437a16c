#pragma once
// The project files as the compiler reads them: each is parsed once, its
// first element taken as the root; values are found by name and integers
// read with the tool's one integer reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace tessarel::image {

inline constexpr const char* kParGenName = "ParGen.xml";
inline constexpr const char* kTopicsName = "MQTT_Set_Topic.xml";
inline constexpr const char* kNetworkName = "M_Bus.xml";

// One project file. `present` is false when the file does not exist.
struct ProjectXml {
    std::string name;
    bool present = false;
    pugi::xml_document doc;
    pugi::xml_node root;
};

// Loads `folder`/`name`. A missing file leaves `present` false; a file that
// cannot be read (a folder, a named pipe, too large) or is not well-formed
// XML stops the compile.
void Load_Project_File(ProjectXml& file, const std::filesystem::path& folder, const char* name);
// Parses `text` as the content of the file `name` (same rules).
void Load_Project_Text(ProjectXml& file, std::string_view text, const char* name);

// The elements of "ParGen.xml": children of the root, found by name.
class ParGenReader {
public:
    explicit ParGenReader(const ProjectXml& file) : file_(file) {}

    bool present() const { return file_.present; }
    const std::string& fileName() const { return file_.name; }
    // The element's text, or nullopt when it is missing.
    std::optional<std::string> text(const char* name) const;
    // The element's text, or an empty text when it is missing.
    std::string textOrEmpty(const char* name) const { return text(name).value_or(std::string()); }
    // The element's integer; nullopt when missing or not a number.
    std::optional<std::int64_t> integer(const char* name) const;
    std::int64_t integerOr(const char* name, std::int64_t fallback) const { return integer(name).value_or(fallback); }
    // True when the element's text is exactly "1".
    bool isOne(const char* name) const;
    // The element's integer; a missing element or a text that is not a number stops the compile.
    std::int64_t required(const char* name) const;

private:
    const ProjectXml& file_;
};

// The values of an element's attributes for the names of `names`, found in
// one pass over the attributes. The names are listed in the order the
// writer uses, so each usually matches at the first try; any order works.
// The first of two attributes of the same name counts; a missing attribute
// gives nullptr.
template <std::size_t N>
class AttributeScan {
public:
    AttributeScan(pugi::xml_node element, const std::array<const char*, N>& names) {
        std::size_t next = 0;
        // A parsed attribute always has a name: the empty name marks the end.
        for (pugi::xml_attribute a = element.first_attribute();; a = a.next_attribute()) {
            const char* name = a.name();
            if (!*name) break;
            std::size_t index = next < N && sameName(names[next], name) ? next : find(names, name);
            if (index == N) continue;
            if (!value_[index]) value_[index] = a.value();
            next = index + 1;
        }
    }
    const char* operator[](std::size_t i) const { return value_[i]; }

private:
    static bool sameName(const char* a, const char* b) { return *a == *b && std::strcmp(a, b) == 0; }
    static std::size_t find(const std::array<const char*, N>& names, const char* name) {
        for (std::size_t i = 0; i < N; ++i)
            if (sameName(names[i], name)) return i;
        return N;
    }
    std::array<const char*, N> value_{};
};

// Message texts of the compile stops.
std::string Missing_Element_Message(std::string_view file, std::string_view where, std::string_view element);
std::string Missing_Attribute_Message(std::string_view file, std::string_view where, std::string_view attribute);
std::string Not_Integer_Message(std::string_view file, std::string_view where, std::string_view what,
                                std::string_view value);

} // namespace tessarel::image
