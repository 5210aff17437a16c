#pragma once
// A project from a configuration image: the three project files as the
// windows write them, from which a compile gives the same two bank files
// byte for byte. What the image does not keep (descriptions, disabled nodes
// and variables, the fields the compiler leaves out, the subscribe table)
// takes the windows' defaults.
#include "image/ImageReader.h"
#include "mbus/Network.h"
#include "mqtt/TopicFile.h"
#include "params/ParGenFile.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tessarel::image {

struct ImportedProject {
    bool hasParGen = false; // the image was compiled from a "ParGen.xml"
    params::ParSet parGen;
    mqtt::TopicData topics;
    mbus::Network network;
    // Files of the "Certificates" folder: name and content.
    std::vector<std::pair<std::string, std::string>> certificates;
    // What the image holds and the project files cannot carry.
    std::vector<std::string> notCarried;
};

ImportedProject Project_From_Image(const ImageContent& image);

struct ImportResult {
    std::string error; // empty on success
    std::vector<std::string> notCarried;
};

// Reads the bank files of `bankFolder` and writes the project into
// `projectFolder`, which must not exist or be an empty folder; the project
// gets its "bin" folder, empty.
ImportResult Import_Image(const std::filesystem::path& bankFolder, const std::filesystem::path& projectFolder);

} // namespace tessarel::image
