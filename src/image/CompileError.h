#pragma once
// A compile stop: a project file that cannot be compiled into the image. The
// message names the file, the element or attribute and the value at fault.
#include <stdexcept>
#include <string>

namespace tessarel::image {

class CompileError : public std::runtime_error {
public:
    explicit CompileError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessarel::image
