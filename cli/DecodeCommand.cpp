// tessarel-cli decode HEX [HEX ...]: decodes the long frames of one wired
// slave's readout and prints the slave and its records as JSON.
#include "Commands.h"
#include "DecodeJson.h"
#include "scan/UDecode_MBus.h"
#include "shell/IntegerText.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hexadecimal bytes, blanks anywhere between the digits.
std::optional<Bytes> parseHex(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        auto v = shell::parseInteger("0x" + digits.substr(i, 2));
        if (!v) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*v));
    }
    return bytes;
}

int runDecode(const std::vector<std::string>& frames, const std::vector<std::string>& extras) {
    if (frames.empty() || !extras.empty()) {
        std::cerr << "usage: tessarel-cli decode HEX [HEX ...]\n";
        return 1;
    }
    std::vector<Bytes> decoded;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto bytes = parseHex(frames[i]);
        if (!bytes) {
            std::cerr << "frame " << i + 1 << ": not hexadecimal bytes\n";
            return 1;
        }
        // The answer buffer of the scan engine holds this much of a datagram.
        if (bytes->size() > scan::Answer_Buffer_Size) bytes->resize(scan::Answer_Buffer_Size);
        decoded.push_back(std::move(*bytes));
    }
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (!scan::Is_Long_Frame(decoded[i])) {
            std::cerr << "frame " << i + 1 << ": not a valid M-Bus long frame\n";
            return 2;
        }
    }

    scan::TMBusDecoder decoder(scan::TMBusMode::Wired, '.');
    scan::TSlaveList slaves;
    int index = -1;
    bool more = true;
    for (const Bytes& frame : decoded) index = decoder.Decode_Wired_Frame(slaves, index, frame, more);

    const scan::TSlave_MBus& s = slaves.at(static_cast<std::size_t>(index));
    nlohmann::ordered_json out;
    out["slave"] = slaveJson(s);
    out["more_records"] = !more;
    out["records"] = recordsJson(s.List_Var);
    std::cout << out.dump(2) << "\n";
    return 0;
}

const Registration registration{[](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("decode", "decode wired M-Bus long frames of one slave (hexadecimal)");
    auto frames = std::make_shared<std::vector<std::string>>();
    cmd->add_option("HEX", *frames, "one long frame per argument, blanks allowed");
    cmd->allow_extras();
    cmd->callback([cmd, frames, &exitCode] { exitCode = runDecode(*frames, cmd->remaining()); });
}};

} // namespace
} // namespace tessarel::cli
