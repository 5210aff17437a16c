// tessarel-cli decode HEX [HEX ...]: decodes the long frames of one wired
// slave's readout and prints the slave and its records as JSON.
#include "Commands.h"
#include "DecodeJson.h"
#include "Keys.h"
#include "scan/HexText.h"
#include "decode/UDecode_MBus.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct WirelessOptions {
    bool wireless = false;
    std::string module = "telit";
    std::vector<std::string> keys;  // HEX32 for the datagram's meter, or ADDRESS=HEX32
    std::string keyFile;            // --keys FILE ("-": standard input)
};

// One datagram as the converter forwards it; with a key the meter is taken as
// known: heard once with this datagram, keyed, then heard again.
int runDecodeWireless(const std::vector<std::string>& args, const WirelessOptions& o) {
    if (args.size() != 1) {
        std::cerr << "usage: tessarel-cli decode --wireless [--module telit|radiocrafts] [--key HEX32|ADDRESS=HEX32 ...] "
                     "[--keys FILE] DATAGRAM_HEX\n";
        return 1;
    }
    auto datagram = scan::parseHexBytes(args[0]);
    if (!datagram) {
        std::cerr << "datagram: not hexadecimal bytes\n";
        return 1;
    }
    // The key of the datagram's meter: given alone, or by its identification number.
    std::optional<scan::TAesKey> key;
    KeyTable keys;
    for (std::size_t i = 0; i < o.keys.size(); ++i) {
        const std::string where = "--key (" + std::to_string(i + 1) + ")";
        if (o.keys[i].find('=') == std::string::npos) {
            key = scan::parseAesKey(o.keys[i]);
            if (!key) {
                std::cerr << where << ": the key must be 32 hexadecimal digits\n";
                return 1;
            }
        } else if (std::string why = addKeyEntry(o.keys[i], where, keys); !why.empty()) {
            std::cerr << why << "\n";
            return 1;
        }
    }
    if (!o.keyFile.empty()) {
        if (std::string why = readKeyFile(o.keyFile, keys, std::cin); !why.empty()) {
            std::cerr << "--keys: " << why << "\n";
            return 1;
        }
    }
    const auto module = o.module == "radiocrafts" ? scan::rmRadioCrafts : scan::rmTelit;
    scan::TWirelessReceiver receiver('.');
    scan::TWirelessList meters;
    auto result = receiver.Receive(*datagram, module, meters);
    if (result.accepted && !key) {
        const auto k = keys.find(static_cast<std::uint32_t>(meters[static_cast<std::size_t>(result.index)].ALA_Address));
        if (k != keys.end()) key = k->second;
    }
    if (result.accepted && key) {
        auto& m = meters[static_cast<std::size_t>(result.index)];
        m.Enable_Key = true;
        m.Key = *key;
        result = receiver.Receive(*datagram, module, meters);
    }
    JsonWriter w(2, &std::cout);
    w.beginObject();
    w.member("accepted", result.accepted);
    w.member("dropped", result.dropped);
    if (result.accepted) {
        const auto& m = meters[static_cast<std::size_t>(result.index)];
        w.key("meter");
        writeMeter(w, m);
        w.key("records");
        writeRecords(w, m.List_Var);
    } else {
        w.key("meter");
        w.null();
        w.key("records");
        w.beginArray();
        w.endArray();
    }
    w.endObject();
    w.raw("\n");
    return 0;
}

int runDecode(const std::vector<std::string>& frames, const std::vector<std::string>& extras) {
    if (frames.empty() || !extras.empty()) {
        std::cerr << "usage: tessarel-cli decode HEX [HEX ...]\n";
        return 1;
    }
    std::vector<Bytes> decoded;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto bytes = scan::parseHexBytes(frames[i]);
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

    writeDecodeJson(std::cout, slaves.at(static_cast<std::size_t>(index)), !more);
    return 0;
}

const Registration registration{[](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("decode", "decode wired M-Bus long frames of one slave (hexadecimal)");
    auto frames = std::make_shared<std::vector<std::string>>();
    auto wireless = std::make_shared<WirelessOptions>();
    cmd->add_option("HEX", *frames, "one long frame per argument, blanks allowed (with --wireless: one datagram)");
    cmd->add_flag("--wireless", wireless->wireless, "decode one wireless datagram as the converter forwards it");
    cmd->add_option("--module", wireless->module, "radio module of the datagram: telit or radiocrafts")
        ->check(CLI::IsMember({"telit", "radiocrafts"}));
    cmd->add_option("--key", wireless->keys,
                    "the meter's AES-128 key, 32 hexadecimal digits, or ADDRESS=KEY for the meter of that "
                    "identification number (8 hexadecimal digits)")
        ->allow_extra_args(false);
    cmd->add_option("--keys", wireless->keyFile,
                    "a file of ADDRESS=KEY lines that only its owner may read (\"-\": standard input)");
    cmd->allow_extras();
    cmd->callback([cmd, frames, wireless, &exitCode] {
        if (wireless->wireless) {
            auto args = *frames;
            for (const auto& e : cmd->remaining()) args.push_back(e);
            exitCode = runDecodeWireless(args, *wireless);
        } else if (!wireless->keys.empty() || !wireless->keyFile.empty()) {
            std::cerr << "--key and --keys belong to --wireless\n";
            exitCode = 1;
        } else {
            exitCode = runDecode(*frames, cmd->remaining());
        }
    });
}};

} // namespace
} // namespace tessarel::cli
