#pragma once
// The configuration held by a configuration image as JSON, for
// tessarel-cli inspect: the members are named after the project files'
// elements and attributes where a value comes from one of them.
#include "image/ImageReader.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tessarel::cli {

// Passwords, the client key, its password and the wireless meters' keys are
// "***" (when not empty) unless `showSecrets`.
nlohmann::ordered_json Image_Json(const image::ImageContent& image, bool showSecrets);

// The same as readable text: one line per value, nested blocks indented,
// list entries numbered under the name of their kind.
void Print_Image_Text(std::ostream& out, const nlohmann::ordered_json& json);

} // namespace tessarel::cli
