#pragma once
// Serial devices present on the computer.
#include <filesystem>
#include <string>
#include <vector>

namespace tessarel::platform {

// Device paths of the serial ports present in `deviceFolder` (ttyS, ttyUSB,
// ttyACM, ttyAMA followed by a number). A port is present when it opens for
// reading and writing, or when the open is refused because another program
// holds it or access is denied. Ordered by kind, then number.
std::vector<std::string> listSerialPorts(const std::filesystem::path& deviceFolder = "/dev");

} // namespace tessarel::platform
