// tessarel-cli decode: wired readouts (the long frames of one slave) and
// wireless datagrams, from the command line or one per line of standard input.
#include "Commands.h"
#include "DecodeJson.h"
#include "Keys.h"
#include "decode/UDecode_MBus.h"
#include "scan/HexText.h"
#include "shell/Text.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct DecodeOptions {
    bool wireless = false;
    std::string module = "telit";
    std::vector<std::string> keys; // HEX32 for the one datagram's meter, or ADDRESS=HEX32
    std::string keyFile;           // --keys FILE ("-": standard input)
    bool standardInput = false;    // --stdin: one readout or datagram per line
    bool jsonl = false;            // wired: one compact line per readout
};

// Lines of standard input with something to decode: blank lines and lines
// starting with "#" are passed over. `handle` returns why a line is bad
// (empty: good); a bad line is reported with its number and counted, and the
// run goes on. Returns the number of bad lines.
template <class Handle> std::size_t forEachInputLine(const char* what, Handle&& handle) {
    std::ios::sync_with_stdio(false);
    std::size_t bad = 0;
    std::string line;
    for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
        const std::string_view t = shell::trim(line);
        if (t.empty() || t.front() == '#') continue;
        if (std::string why = handle(t); !why.empty()) {
            ++bad;
            std::cout.flush();
            std::cerr << "line " << number << ": " << what << ": " << why << "\n";
        }
    }
    return bad;
}

// ---- wireless ----

struct WirelessRun {
    explicit WirelessRun(const DecodeOptions& options) : o(options) {}
    const DecodeOptions& o;
    KeyTable keys;
    std::optional<scan::TAesKey> bareKey; // the one datagram's meter's key
    scan::TWirelessReceiver receiver{'.'};
    scan::TWirelessList meters;

    // One datagram through the receiver and the meter list: a meter first
    // heard with a key is keyed and the datagram taken again, so it reads as
    // it will once the key is installed.
    scan::TTelegramResult take(std::span<const std::uint8_t> datagram, scan::TRadioModule module) {
        scan::TTelegramResult r = receiver.Receive(datagram, module, meters);
        if (!r.accepted || !r.newMeter) return r;
        scan::TSlave_wMBus& m = meters[static_cast<std::size_t>(r.index)];
        std::optional<scan::TAesKey> key = bareKey;
        if (!key) {
            const auto k = keys.find(static_cast<std::uint32_t>(m.ALA_Address));
            if (k != keys.end()) key = k->second;
        }
        if (!key) return r;
        m.Enable_Key = true;
        m.Key = *key;
        scan::TTelegramResult again = receiver.Receive(datagram, module, meters);
        again.newMeter = true;
        return again;
    }
};

scan::TRadioModule moduleOf(std::string_view name) { return scan::Radio_Module_Named(name).value_or(scan::rmTelit); }

// Today's single document for one datagram on the command line.
void writeSingle(const scan::TTelegramResult& result, const scan::TWirelessList& meters) {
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
}

// A line of standard input: a datagram in hexadecimal, or a line of
// `listen --raw` (a JSON object with "datagram" and "module").
std::string datagramOfLine(std::string_view line, Bytes& datagram, scan::TRadioModule& module) {
    std::string_view hex = line;
    std::string fromJson;
    if (line.front() == '{') {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return "not a JSON object";
        const auto d = j.find("datagram");
        if (d == j.end() || !d->is_string()) return "no \"datagram\" member (capture with listen --raw)";
        fromJson = d->get<std::string>();
        hex = fromJson;
        if (const auto m = j.find("module"); m != j.end()) {
            const auto named = m->is_string() ? scan::Radio_Module_Named(m->get<std::string>()) : std::nullopt;
            if (!named) return "\"module\" names no radio module";
            module = *named;
        }
    }
    auto bytes = scan::parseHexBytes(hex);
    if (!bytes) return "not hexadecimal bytes";
    datagram = std::move(*bytes);
    return {};
}

int runDecodeWireless(const std::vector<std::string>& args, const DecodeOptions& o) {
    const bool lines = o.standardInput || args.size() > 1;
    if ((args.empty() && !o.standardInput) || (o.standardInput && !args.empty())) {
        std::cerr << "usage: tessarel-cli decode --wireless [--module telit|radiocrafts] [--key HEX32|ADDRESS=HEX32 ...] "
                     "[--keys FILE] (DATAGRAM_HEX ... | --stdin)\n";
        return 1;
    }
    if (o.standardInput && o.keyFile == "-") {
        std::cerr << "decode: --stdin reads the datagrams: give the keys with --keys FILE\n";
        return 1;
    }
    WirelessRun run{o};
    for (std::size_t i = 0; i < o.keys.size(); ++i) {
        const std::string where = "--key (" + std::to_string(i + 1) + ")";
        if (o.keys[i].find('=') == std::string::npos) {
            run.bareKey = scan::parseAesKey(o.keys[i]);
            if (!run.bareKey) {
                std::cerr << where << ": the key must be 32 hexadecimal digits\n";
                return 1;
            }
            if (lines) {
                std::cerr << where << ": with several datagrams each key names its meter: ADDRESS=KEY\n";
                return 1;
            }
        } else if (std::string why = addKeyEntry(o.keys[i], where, run.keys); !why.empty()) {
            std::cerr << why << "\n";
            return 1;
        }
    }
    if (!o.keyFile.empty()) {
        if (std::string why = readKeyFile(o.keyFile, run.keys, std::cin); !why.empty()) {
            std::cerr << "--keys: " << why << "\n";
            return 1;
        }
    }
    const scan::TRadioModule module = moduleOf(o.module);
    if (!lines) {
        auto datagram = scan::parseHexBytes(args[0]);
        if (!datagram) {
            std::cerr << "datagram: not hexadecimal bytes\n";
            return 1;
        }
        writeSingle(run.take(*datagram, module), run.meters);
        return 0;
    }

    JsonWriter w(-1, &std::cout);
    auto decodeOne = [&](std::span<const std::uint8_t> datagram, scan::TRadioModule m) {
        const scan::TTelegramResult r = run.take(datagram, m);
        HeardTelegram t{r.index, r.accepted, r.dropped,
                        r.accepted ? &run.meters[static_cast<std::size_t>(r.index)] : nullptr, m, {}};
        writeHeardLine(w, t);
    };
    std::size_t bad = 0;
    if (o.standardInput) {
        Bytes datagram;
        bad = forEachInputLine("datagram", [&](std::string_view line) {
            scan::TRadioModule m = module;
            if (std::string why = datagramOfLine(line, datagram, m); !why.empty()) return why;
            decodeOne(datagram, m);
            return std::string();
        });
    } else {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const auto datagram = scan::parseHexBytes(args[i]);
            if (!datagram) {
                ++bad;
                w.flush();
                std::cerr << "datagram " << i + 1 << ": not hexadecimal bytes\n";
                continue;
            }
            decodeOne(*datagram, module);
        }
    }
    w.flush();
    if (run.meters.Dropped() > 0)
        std::cerr << "decode: " << run.meters.Dropped() << " datagram(s) of new meters were not taken: the meter list holds "
                  << scan::TWirelessList::Max_Meters << " meters\n";
    return bad > 0 ? 2 : 0;
}

// ---- wired ----

// The frames of one readout into `frames` (the vectors kept for the next
// readout); the reason when one is not hexadecimal (and `notHex` is set) or
// not a long frame.
std::string readoutFrames(const std::vector<std::string_view>& texts, std::vector<Bytes>& frames, bool* notHex = nullptr) {
    if (frames.size() < texts.size()) frames.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Bytes& bytes = frames[i];
        if (!scan::parseHexBytes(texts[i], bytes)) {
            if (notHex) *notHex = true;
            return "frame " + std::to_string(i + 1) + ": not hexadecimal bytes";
        }
        // The answer buffer of the scan engine holds this much of a datagram.
        if (bytes.size() > scan::Answer_Buffer_Size) bytes.resize(scan::Answer_Buffer_Size);
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!scan::Is_Long_Frame(frames[i])) return "frame " + std::to_string(i + 1) + ": not a valid M-Bus long frame";
    return {};
}

// Decodes one readout, the first `count` of `frames`: the first frame creates
// the slave, the others continue it. One decoder serves every readout of a
// run (it makes the date and time texts of its records once a second).
template <class Write>
void decodeReadout(scan::TMBusDecoder& decoder, const std::vector<Bytes>& frames, std::size_t count, Write&& write) {
    scan::TSlaveList slaves;
    int index = -1;
    bool more = true;
    for (std::size_t i = 0; i < count; ++i) index = decoder.Decode_Wired_Frame(slaves, index, frames[i], more);
    write(slaves.at(static_cast<std::size_t>(index)), !more);
}

// The texts of `line` between blanks (space, tab, carriage return).
void splitAtBlanks(std::string_view line, std::vector<std::string_view>& texts) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    texts.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > start) texts.push_back(line.substr(start, i - start));
    }
}

int runDecode(const std::vector<std::string>& args, const std::vector<std::string>& extras, const DecodeOptions& o) {
    if ((args.empty() && !o.standardInput) || (o.standardInput && !args.empty()) || !extras.empty()) {
        std::cerr << "usage: tessarel-cli decode [--jsonl] (HEX [HEX ...] | --stdin)\n";
        return 1;
    }
    std::vector<Bytes> frames;
    if (!o.standardInput) {
        const std::vector<std::string_view> texts(args.begin(), args.end());
        bool notHex = false;
        if (std::string why = readoutFrames(texts, frames, &notHex); !why.empty()) {
            std::cerr << why << "\n";
            return notHex ? 1 : 2; // a usage error, or frames that are not what they must be
        }
        scan::TMBusDecoder decoder(scan::TMBusMode::Wired, '.');
        decodeReadout(decoder, frames, texts.size(), [&](const scan::TSlave_MBus& s, bool moreRecords) {
            if (!o.jsonl) {
                writeDecodeJson(std::cout, s, moreRecords);
                return;
            }
            JsonWriter w(-1, &std::cout);
            writeReadout(w, s, moreRecords);
            w.raw("\n");
        });
        return 0;
    }
    // One readout a line, its frames separated by blanks; one compact line each.
    JsonWriter w(-1, &std::cout);
    std::vector<std::string_view> texts;
    scan::TMBusDecoder decoder(scan::TMBusMode::Wired, '.');
    const std::size_t bad = forEachInputLine("readout", [&](std::string_view line) {
        splitAtBlanks(line, texts);
        if (std::string why = readoutFrames(texts, frames); !why.empty()) return why;
        decodeReadout(decoder, frames, texts.size(), [&](const scan::TSlave_MBus& s, bool moreRecords) {
            writeReadout(w, s, moreRecords);
            w.raw("\n");
        });
        return std::string();
    });
    w.flush();
    return bad > 0 ? 2 : 0;
}

const Registration registration{"decode", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("decode", "decode wired M-Bus long frames of one slave, or wireless datagrams");
    auto args = std::make_shared<std::vector<std::string>>();
    auto o = std::make_shared<DecodeOptions>();
    cmd->add_option("HEX", *args,
                    "one long frame per argument, blanks allowed (with --wireless: one datagram per argument)");
    cmd->add_flag("--wireless", o->wireless, "decode wireless datagrams as the converter forwards them");
    cmd->add_option("--module", o->module, "radio module of the datagrams: telit or radiocrafts")
        ->check(CLI::IsMember({"telit", "radiocrafts"}));
    cmd->add_option("--key", o->keys,
                    "the meter's AES-128 key, 32 hexadecimal digits (one datagram), or ADDRESS=KEY for the meter of "
                    "that identification number (8 hexadecimal digits); may be given several times")
        ->allow_extra_args(false);
    cmd->add_option("--keys", o->keyFile,
                    "a file of ADDRESS=KEY lines that only its owner may read (\"-\": standard input)");
    cmd->add_flag("--stdin", o->standardInput,
                  "read one readout (its frames separated by blanks) or, with --wireless, one datagram or one line "
                  "of listen --raw per line of standard input; one JSON line each");
    cmd->add_flag("--jsonl", o->jsonl, "wired: one compact JSON line per readout");
    cmd->allow_extras();
    cmd->callback([cmd, args, o, &exitCode] {
        if (o->wireless) {
            auto all = *args;
            for (const auto& e : cmd->remaining()) all.push_back(e);
            exitCode = runDecodeWireless(all, *o);
        } else if (!o->keys.empty() || !o->keyFile.empty()) {
            std::cerr << "--key and --keys belong to --wireless\n";
            exitCode = 1;
        } else {
            exitCode = runDecode(*args, cmd->remaining(), *o);
        }
    });
}};

} // namespace
} // namespace tessarel::cli
