/*
 * Lists serial device nodes by scanning one folder for names made of a known prefix and a decimal
 * number. Each match is probed with a non-blocking open, and those present are sorted by prefix
 * position in kPrefixes, then by number.
 */
#include "platform/SerialPorts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace tessarel::platform {

namespace {
// This order is also the sort order: all ttyS ports come first.
constexpr std::array<std::string_view, 4> kPrefixes{"ttyS", "ttyUSB", "ttyACM", "ttyAMA"};

struct Candidate {
    // Index of the matched prefix in kPrefixes.
    std::size_t kind;
    unsigned long number;
    std::string path;
};

bool isPresent(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EACCES || errno == EBUSY || errno == EPERM;
}
} // namespace

std::vector<std::string> listSerialPorts(const std::filesystem::path& deviceFolder) {
    std::vector<Candidate> found;
    std::error_code ec;
    // An error opening or advancing the folder ends the scan with what was found so far.
    for (std::filesystem::directory_iterator it(deviceFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::size_t k = 0; k < kPrefixes.size(); ++k) {
            std::string_view prefix = kPrefixes[k];
            // The less-or-equal check skips a bare prefix such as "ttyS" with no number.
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            std::string_view digits = std::string_view(name).substr(prefix.size());
            // Six digits at most keeps stoul in range; numbers sort numerically, so ttyUSB2
            // precedes ttyUSB10.
            if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            if (isPresent(it->path().string()))
                found.push_back({k, std::stoul(std::string(digits)), it->path().string()});
        }
    }
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    std::vector<std::string> out;
    for (auto& c : found) out.push_back(std::move(c.path));
    return out;
}

} // namespace tessarel::platform
