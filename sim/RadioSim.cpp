/*
 * Simulates the configuration dialogue of a radio module and frames telegrams as that module
 * forwards them. handle ignores everything until configuration is enabled, then dispatches to
 * telit, which checks AT commands against a fixed expected sequence, or to radioCrafts, a
 * byte-driven menu state machine tracked in rc_. Both paths record the mode and each installed
 * meter key in keys_, and set receiving_ when the dialogue ends. loadTelegrams reads telegrams
 * from a tab-separated file whose header names a "telegram" column.
 */
#include "scan/HexText.h"
#include "sim/RadioSim.h"

#include "scan/RadioModules.h"
#include "scan/ScanFrames.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace tessarel::sim {
namespace {

Bytes text(std::string_view t) { return Bytes(t.begin(), t.end()); }
const Bytes kPrompt{scan::Prompt};
const Bytes kOk = text(scan::Reply_OK);
const Bytes kError = text(scan::Reply_Error);

// The modes accepted for register 400; the RadioCrafts memory block maps its mode byte onto the
// same set.
bool isMode(int m) { return m == 1 || m == 5 || m == 11 || m == 15 || m == 17; }

// "ATS<reg>=<value>\r" → register and value.
std::optional<std::pair<int, int>> atRegister(const std::string& c) {
    // Seven characters is the shortest possible form, e.g. "ATS1=2\r". Both numbers must fill
    // their whole span: "ATS420=3\r" gives (420, 3), while "ATS420=3x\r" is rejected. A leading
    // minus sign parses, and the range checks in telit reject it later.
    if (c.size() < 7 || c.compare(0, 3, "ATS") != 0 || c.back() != '\r') return std::nullopt;
    const auto eq = c.find('=');
    if (eq == std::string::npos) return std::nullopt;
    int reg = 0, value = 0;
    auto r1 = std::from_chars(c.data() + 3, c.data() + eq, reg);
    auto r2 = std::from_chars(c.data() + eq + 1, c.data() + c.size() - 1, value);
    if (r1.ec != std::errc() || r1.ptr != c.data() + eq || r2.ec != std::errc() || r2.ptr != c.data() + c.size() - 1)
        return std::nullopt;
    return std::make_pair(reg, value);
}

} // namespace

std::optional<Bytes> RadioCore::handle(std::span<const std::uint8_t> request) {
    const std::string command(request.begin(), request.end());
    if (command == scan::Cmd_Enable_Configuration) {
        // Each reception sets the module up anew.
        config_ = true;
        receiving_ = false;
        configured_ = false;
        commandMode_ = false;
        rc_ = Rc::Idle;
        return text(scan::Reply_Configuration_Enabled);
    }
    // Any other input before the enable command gets no reply.
    if (!config_) return std::nullopt;
    if (command == scan::Cmd_Disable_Configuration) {
        config_ = receiving_ = commandMode_ = false;
        rc_ = Rc::Idle;
        return text(scan::Reply_Configuration_Disabled);
    }
    // The module type is answered only outside Telit command mode and while the RadioCrafts menu
    // is idle.
    if (command == scan::Cmd_Type_Radio_Module && !commandMode_ && rc_ == Rc::Idle)
        return text(module_ == RadioModule::Telit ? scan::Reply_Telit : scan::Reply_RadioCrafts);
    if (module_ == RadioModule::Telit) return telit(command);
    if (module_ == RadioModule::RadioCrafts) return radioCrafts(request);
    return std::nullopt;
}

// The commands expected after "+++": the set-up until the module was
// configured once, then the key installation; "ATO\r" ends both.
std::vector<std::string> RadioCore::expectedTelit() const {
    // Before the first configuration a fixed set-up of 16 commands is expected. Entries without
    // "\r" are register prefixes whose values telit checks. Modes 15 and 17 drop three registers,
    // leaving 13; because mode_ is set by ATS400 at index 1, the removal only shifts entries still
    // ahead of next_.
    if (!configured_) {
        std::vector<std::string> s{"ATR\r", "ATS400", "ATS401=0\r", "ATS402=191\r", "ATS420", "ATS421=0\r",
                                   "ATS422=3\r", "ATS430=5\r", "ATS431=5\r", "ATS440=0\r", "ATS441=0\r",
                                   "ATS442=0\r", "ATS452=0\r", "ATS453=0\r", "ATS454=0\r", "ATO\r"};
        if (mode_ == 15 || mode_ == 17)
            s.erase(std::remove_if(s.begin(), s.end(),
                                   [](const std::string& c) {
                                       return c == "ATS421=0\r" || c == "ATS442=0\r" || c == "ATS454=0\r";
                                   }),
                    s.end());
        return s;
    }
    // After configuration: eight meter bytes (461 to 468), sixteen key bytes (470 to 485),
    // ATS460=5 to commit the key, and ATO, 26 commands in all.
    std::vector<std::string> s;
    for (int r = 461; r <= 468; ++r) s.push_back("ATS" + std::to_string(r));
    for (int r = 470; r <= 485; ++r) s.push_back("ATS" + std::to_string(r));
    s.push_back("ATS460=5\r");
    s.push_back("ATO\r");
    return s;
}

std::optional<Bytes> RadioCore::telit(const std::string& command) {
    // "+++" restarts the expected sequence and clears the key being assembled.
    if (command == "+++") {
        commandMode_ = true;
        receiving_ = false;
        next_ = 0;
        pending_ = {};
        return kOk;
    }
    if (!commandMode_) return std::nullopt; // the module's radio side: not a command
    const auto expected = expectedTelit();
    // Any command after the sequence is complete is an error until the next "+++".
    if (next_ >= expected.size()) return kError;
    const std::string& want = expected[next_];
    const bool exact = want.back() == '\r';
    // An exact entry must match the whole command; a prefix entry needs the prefix followed by
    // "=".
    if (exact ? command != want : command.rfind(want + "=", 0) != 0) return kError;
    if (!exact) {
        const auto reg = atRegister(command);
        if (!reg) return kError;
        const auto [r, v] = *reg;
        if (r == 400) {
            if (!isMode(v)) return kError;
            mode_ = v;
        } else if (r == 420) {
            if (v < 0 || v > 8) return kError;
            channel_ = v;
        } else if (r >= 461 && r <= 468) {
            if (v < 0 || v > 255) return kError;
            pending_.meter[static_cast<std::size_t>(r - 461)] = static_cast<std::uint8_t>(v);
        } else if (r >= 470 && r <= 485) {
            if (v < 0 || v > 255) return kError;
            pending_.key[static_cast<std::size_t>(r - 470)] = static_cast<std::uint8_t>(v);
        }
    }
    // next_ advances only on an accepted command, so a rejected one can be sent again at the same
    // step.
    ++next_;
    if (command == "ATS460=5\r") keys_.push_back(pending_);
    // ATO leaves command mode; configured_ makes the next "+++" expect the key sequence.
    if (command == "ATO\r") {
        commandMode_ = false;
        configured_ = true;
        receiving_ = true;
    }
    return kOk;
}

std::optional<Bytes> RadioCore::radioCrafts(std::span<const std::uint8_t> r) {
    const bool single = r.size() == 1;
    switch (rc_) {
    case Rc::Idle:
        // A single 0x00 byte opens the menu.
        if (single && r[0] == 0x00) {
            rc_ = Rc::Prompt;
            receiving_ = false;
            return kPrompt;
        }
        return std::nullopt;
    case Rc::Prompt:
        if (!single) return std::nullopt;
        switch (r[0]) {
        case '0': {
            // The '0' answer is 256 zero bytes followed by 0x3E, and the menu stays open.
            Bytes config(256, 0x00);
            config.push_back(0x3E);
            return config;
        }
        case 'M': rc_ = Rc::Memory; return kPrompt;
        case 'B': rc_ = Rc::BPos; return kPrompt;
        case 'K': rc_ = Rc::KPos; return kPrompt;
        case 'A': rc_ = Rc::APos; return kPrompt;
        case 'X':
            rc_ = Rc::Idle;
            receiving_ = true;
            return kPrompt;
        default: return std::nullopt;
        }
    case Rc::Memory:
        if (single && r[0] == 0xFF) {
            rc_ = Rc::Prompt;
            return kPrompt;
        }
        if (r.size() == 16) {
            // The mode byte of the block.
            const int m = r[1] == 0x03 ? 1 : r[1] == 0x01 ? 5 : r[1] == 0x0A ? 11 : r[1] == 0x11 ? 15 : r[1] == 0x10 ? 17 : -1;
            mode_ = m;
            return kPrompt;
        }
        return std::nullopt;
    case Rc::BPos:
    case Rc::KPos:
    case Rc::APos:
        // A position must be a single byte from 1 to 64; anything else returns to the menu with no
        // reply.
        if (!single || r[0] < 1 || r[0] > 64) {
            rc_ = Rc::Prompt;
            return std::nullopt;
        }
        position_ = r[0];
        rc_ = rc_ == Rc::BPos ? Rc::BAddr : rc_ == Rc::KPos ? Rc::KKey : Rc::AData;
        return kPrompt;
    case Rc::BAddr:
        // Each data state returns to the menu whether or not the length fits; a wrong length gets
        // no reply and writes nothing.
        rc_ = Rc::Prompt;
        if (r.size() != 8) return std::nullopt;
        std::copy(r.begin(), r.end(), table_[static_cast<std::size_t>(position_)].meter.begin());
        // Writes of all-zero addresses are counted in cleared_.
        if (std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0; })) ++cleared_;
        return kPrompt;
    case Rc::KKey:
        rc_ = Rc::Prompt;
        if (r.size() != 16) return std::nullopt;
        std::copy(r.begin(), r.end(), table_[static_cast<std::size_t>(position_)].key.begin());
        return kPrompt;
    case Rc::AData: {
        rc_ = Rc::Prompt;
        if (r.size() != 2) return std::nullopt;
        // Installs a copy of the table entry at the chosen position, stamped with that position.
        InstalledKey k = table_[static_cast<std::size_t>(position_)];
        k.position = position_;
        keys_.push_back(k);
        return kPrompt;
    }
    }
    return std::nullopt;
}

Bytes RadioCore::frame(const Bytes& telegram, std::uint8_t signal) const {
    Bytes d = telegram;
    // An empty telegram is returned unchanged.
    if (d.empty()) return d;
    // The framing of the module as the converter forwards it: status bytes
    // (zero), then the signal level, which the L field may count.
    const scan::TRadioModuleFacts& f =
        scan::Radio_Module_Facts(module_ == RadioModule::RadioCrafts ? scan::rmRadioCrafts : scan::rmTelit);
    if (f.lengthCountsSignal) d[0] = static_cast<std::uint8_t>(d[0] + 1);
    // bytesAfterTelegram includes the signal byte, so all bytes before it are zeros.
    d.insert(d.end(), f.bytesAfterTelegram - 1, 0x00);
    d.push_back(signal);
    return d;
}

// On failure, error names the file and the reason, and nothing is returned; one bad line fails the
// whole load.
std::optional<std::vector<Bytes>> loadTelegrams(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = file.string() + ": not a regular file";
        return std::nullopt;
    }
    // Files over 16 MiB (16 << 20 bytes) are refused.
    if (std::filesystem::file_size(file, ec) > (16u << 20)) {
        error = file.string() + ": too large";
        return std::nullopt;
    }
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) {
        error = file.string() + ": empty";
        return std::nullopt;
    }
    auto split = [](const std::string& l) {
        std::vector<std::string> cols;
        std::stringstream ss(l);
        std::string c;
        while (std::getline(ss, c, '\t')) cols.push_back(c);
        return cols;
    };
    const auto header = split(line);
    const auto it = std::find(header.begin(), header.end(), "telegram");
    if (it == header.end()) {
        error = file.string() + ": no column \"telegram\" in the header line";
        return std::nullopt;
    }
    const auto column = static_cast<std::size_t>(it - header.begin());
    std::vector<Bytes> out;
    int n = 1;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty()) continue;
        const auto cols = split(line);
        auto bytes = column < cols.size() ? scan::parseHexBytes(cols[column]) : std::nullopt;
        // The first byte must equal the count of the bytes after it: 03 AA BB CC passes, 04 AA BB
        // CC does not.
        if (!bytes || bytes->empty() || bytes->size() > 255 || (*bytes)[0] + 1u != bytes->size()) {
            error = file.string() + ": line " + std::to_string(n) + ": not a telegram (hexadecimal, L field first)";
            return std::nullopt;
        }
        out.push_back(std::move(*bytes));
    }
    return out;
}

} // namespace tessarel::sim
