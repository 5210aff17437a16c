#pragma once
// The example building as the simulated converter's tests use it: the
// project in a folder of the test's own (its files editable), its compiled
// image, its scenario and its radio telegrams.
#include "TempDir.h"
#include "image/ImageReader.h"
#include "image/UCompile.h"
#include "sim/RadioSim.h"
#include "sim/Scenario.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace tessarel::test {

namespace fs = std::filesystem;
inline const fs::path kExample = fs::path(TESSAREL_SOURCE_DIR) / "examples" / "building";

// The example project in a folder of the test's own, with `edit` applied to its files.
struct Building {
    TempDir dir;
    fs::path project = dir.path() / "Building";
    Building() { fs::copy(kExample / "Building", project, fs::copy_options::recursive); }

    void editXml(const char* file, const std::function<void(pugi::xml_node root)>& edit) const {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((project / file).c_str(), pugi::parse_default | pugi::parse_comments));
        edit(doc.document_element());
        ASSERT_TRUE(doc.save_file((project / file).c_str()));
    }
    void parGen(const char* element, const std::string& value) const {
        editXml("ParGen.xml", [&](pugi::xml_node root) { root.child(element).text().set(value.c_str()); });
    }

    image::ImageContent image() const {
        const image::CompileResult compiled = image::Compile_Image(project);
        EXPECT_TRUE(compiled.ok()) << compiled.error;
        const image::ImageRead read = image::Read_Image(compiled.image->bank2, compiled.image->bank3);
        EXPECT_TRUE(read.ok()) << read.error;
        return *read.content;
    }
};

inline sim::Scenario scenario() {
    std::string error;
    auto s = sim::loadScenario(kExample / "scenario.json", error);
    EXPECT_TRUE(s) << error;
    return *s;
}

inline std::vector<sim::Bytes> telegrams() {
    std::string error;
    auto t = sim::loadTelegrams(kExample / "telegrams.tsv", error);
    EXPECT_TRUE(t) << error;
    return *t;
}

// The value of the example's payloads: {"meter":"...","value":VALUE,"unit":...}.
inline std::string valueOf(const std::string& payload) {
    static const std::regex value(R"re("value":(.*),"unit":)re");
    std::smatch m;
    return std::regex_search(payload, m, value) ? m[1].str() : "<no value in " + payload + ">";
}

} // namespace tessarel::test
