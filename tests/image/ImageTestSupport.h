#pragma once
// A project folder for compile tests: writes the three project files from
// small pieces and reads numbers out of the compiled bytes.
#include "image/UCompile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::test {

inline std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

// Elements of "ParGen.xml"; nullopt leaves the element out.
using ParGenElements = std::map<std::string, std::optional<std::string>>;

// The three elements whose absence stops a compile, with the window's defaults.
inline ParGenElements baseParGen() {
    return {{"Meter_Baud", "0"}, {"Meter_Par", "2"}, {"Meter_Req_Delay", "100"}};
}

inline std::string parGenXml(const ParGenElements& extra, bool withBase = true) {
    ParGenElements all = withBase ? baseParGen() : ParGenElements{};
    for (const auto& [k, v] : extra) all[k] = v;
    std::string xml = "<Par_Gen>";
    for (const auto& [k, v] : all)
        if (v) xml += "<" + k + ">" + xmlEscape(*v) + "</" + k + ">";
    return xml + "</Par_Gen><!--SW_VERSION = 1.023-->";
}

// Attributes of one XML element, in the order given.
using Attrs = std::vector<std::pair<std::string, std::string>>;

inline std::string element(const std::string& name, const Attrs& attrs, const std::string& body = {}) {
    std::string xml = "<" + name;
    for (const auto& [k, v] : attrs) xml += " " + k + "=\"" + xmlEscape(v) + "\"";
    return body.empty() ? xml + "/>" : xml + ">" + body + "</" + name + ">";
}

// `base` with each attribute of `extra` replacing the one of the same name or appended.
inline Attrs merged(Attrs base, const Attrs& extra) {
    for (const auto& e : extra) {
        bool replaced = false;
        for (auto& x : base)
            if (x.first == e.first) x.second = e.second, replaced = true;
        if (!replaced) base.push_back(e);
    }
    return base;
}

// An enabled variable with the required attributes (Type, Fun_Field, Dim) and `extra`.
inline std::string variable(const Attrs& extra = {}, const std::string& type = "0") {
    return element("Variabile", merged({{"Enable", "1"}, {"Desc", "v"}, {"Type", type}, {"Fun_Field", "0"}, {"Dim", "2"}},
                                       extra));
}

inline std::string wiredNode(const Attrs& attrs, const std::string& variables) {
    return element("Nodo", merged({{"Enable_Node", "1"}, {"Descrizione", "n"}, {"MBus_Type", "1"}}, attrs), variables);
}

inline std::string wirelessNode(const Attrs& attrs, const std::string& variables) {
    return element("Nodo", merged({{"Enable_Node", "1"}, {"Descrizione", "w"}, {"MBus_Type", "0"}}, attrs), variables);
}

inline std::string networkXml(const std::string& nodes) {
    return "<M-Bus_Network>" + nodes + "</M-Bus_Network><!--SW_VERSION = 1.023-->";
}

// A publish row with Topic, Retained, QoS and Mnemonic, then `extra`.
inline std::string publishRow(const std::string& topic, const Attrs& extra = {}, const std::string& mnemonic = "") {
    Attrs a{{"Topic", topic}, {"Retained", "N"}, {"QoS", "0"}};
    for (const auto& e : extra) a.push_back(e);
    a.push_back({"Mnemonic", mnemonic});
    return element("row", a);
}

inline std::string topicsXml(const std::string& rows, const std::string& allowCrLf = "N") {
    return "<MQTT_Set_Topic><MQTT_Publish>" + rows + "</MQTT_Publish><MQTT_Subscribe/><MQTT_Options><Option_Allow_CR_LF>" +
           allowCrLf + "</Option_Allow_CR_LF></MQTT_Options></MQTT_Set_Topic><!--SW_VERSION = 1.023-->";
}

struct ProjectDir : TempDir {
    ProjectDir() { std::filesystem::create_directories(path() / "bin"); }

    void parGen(const ParGenElements& extra = {}, bool withBase = true) {
        write("ParGen.xml", parGenXml(extra, withBase));
    }
    void network(const std::string& nodes) { write("M_Bus.xml", networkXml(nodes)); }
    void topics(const std::string& rows, const std::string& allowCrLf = "N") {
        write("MQTT_Set_Topic.xml", topicsXml(rows, allowCrLf));
    }
    void certificate(const std::string& name, const std::string& bytes) { write("Certificates/" + name, bytes); }

    image::Image compile() const {
        image::CompileResult r = image::Compile_Image(path());
        EXPECT_TRUE(r.ok()) << r.error;
        return r.ok() ? *r.image : image::Image{};
    }
    // The message of the stop the compile must end with.
    std::string stop() const {
        image::CompileResult r = image::Compile_Image(path());
        EXPECT_FALSE(r.ok());
        return r.error;
    }
};

template <class Bytes>
std::uint32_t le(const Bytes& b, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}
template <class Bytes>
std::uint32_t le32(const Bytes& b, std::size_t at) { return le(b, at, 4); }
template <class Bytes>
std::uint32_t le16(const Bytes& b, std::size_t at) { return le(b, at, 2); }

template <class Bytes>
std::vector<std::uint8_t> slice(const Bytes& b, std::size_t at, std::size_t n) {
    return std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

inline std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Offset of the MQTT block in bank 2 and its converter address.
inline std::size_t mqttOffset(const image::Image& img) { return image::kMBusBlockOffset + img.mbusLength; }
inline std::uint32_t mqttBase(const image::Image& img) {
    return static_cast<std::uint32_t>(image::kBank2Address + mqttOffset(img));
}
inline std::vector<std::uint8_t> mbusBlock(const image::Image& img) {
    return slice(img.bank2, image::kMBusBlockOffset, img.mbusLength);
}
inline std::vector<std::uint8_t> mqttBlock(const image::Image& img) {
    return slice(img.bank2, mqttOffset(img), img.mqttLength);
}

} // namespace tessarel::test
