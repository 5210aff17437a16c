// tessarel-cli scan: one wired scan through the converter's analyzer mode.
// Progress on stderr, the slaves found on stdout as JSON.
#include "Commands.h"
#include "DecodeJson.h"
#include "platform/Interrupt.h"
#include "PrintableStream.h"
#include "scan/UMBusScanDecode.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tessarel::cli {
namespace {

// Filled by CLI11; runScan checks the combinations CLI11 cannot express.
struct ScanOptions {
    bool primary = false;
    bool secondary = false;
    std::string ip;
    int port = scan::Analyzer_Port;
    int baud = 2400;
    std::string parity = "even";
    int cutAfter = 1;
    bool sndNke = false;
    std::vector<std::string> appReset; // given: reset; one value: the reset byte
    // Kept so runScan can tell --app-reset given without a value (count above 0, empty value) from
    // no --app-reset at all.
    CLI::Option* appResetOption = nullptr;
    // -1 means no fixed C field; 0 or 1 selects one.
    int fixC = -1;
    bool remote = false;
    double timeScale = 1.0;
};

// Progress lines (or a bar on a terminal) on stderr, from the engine thread.
class Progress {
public:
    explicit Progress(bool terminal) : terminal_(terminal) {}

    // One lock per event keeps lines from the engine thread whole when events come fast.
    void event(int event, int value, int found, int kind) {
        std::lock_guard lock(mutex_);
        if (event == scan::Event_Search_Started) {
            std::cerr << (kind == scan::Kind_Primary ? "primary search\n" : "secondary search\n");
        } else if (event == scan::Event_Address && kind == scan::Kind_Primary) {
            if (terminal_) {
                const int done = value + 1;
                const int width = 40;
                // value runs 0 to 250, so done runs 1 to 251: done 125 gives fill 125 * 40 / 251 =
                // 19, done 251 gives all 40.
                const int fill = done * width / 251;
                // The carriage return goes around the filter, which would otherwise replace it.
                rawStderr() << "\r[" << std::string(static_cast<std::size_t>(fill), '#')
                            << std::string(static_cast<std::size_t>(width - fill), ' ') << "] " << done << "/251"
                            << std::flush;
                // A found address gets its own line; the next carriage return redraws the bar
                // below it.
                if (found) std::cerr << "\naddress " << value << ": found\n";
            } else {
                std::cerr << "address " << value << ": " << (found ? "found" : "not found") << "\n";
            }
        } else if (event == scan::Event_Address && kind == scan::Kind_Secondary) {
            char text[16];
            // A secondary address prints as 8 uppercase hexadecimal digits, such as 0000002A for
            // 42.
            std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
            std::cerr << "slave " << text << ": found\n";
        } else if (event == scan::Event_Search_Complete) {
            // Ends the bar's line so the closing message starts on a fresh one.
            if (terminal_) std::cerr << "\n";
            std::cerr << "search complete\n";
        }
    }

private:
    std::mutex mutex_;
    bool terminal_;
};

int runScan(const ScanOptions& o) {
    // excludes() already refuses both flags; this also catches neither being given.
    if (o.primary == o.secondary) {
        std::cerr << "scan: give exactly one of --primary and --secondary\n";
        return 1;
    }
    // The engine takes parity as 0 none, 1 even, 2 odd.
    std::int32_t parity = o.parity == "none" ? 0 : o.parity == "even" ? 1 : o.parity == "odd" ? 2 : -1;
    if (parity < 0) {
        std::cerr << "scan: --parity must be none, even or odd\n";
        return 1;
    }
    std::int32_t resetByte = -1;
    // With --app-reset but no value, resetByte stays -1 while the reset is still requested through
    // appResetOption.
    if (!o.appReset.empty() && !o.appReset.front().empty()) {
        try {
            std::size_t used = 0;
            // Base 0 takes decimal, 0x hexadecimal or leading-0 octal: "0x1F" gives 31, while
            // "12a" fails the used-length check and "300" fails the range.
            const int v = std::stoi(o.appReset.front(), &used, 0);
            if (used != o.appReset.front().size() || v < 0 || v > 255) throw std::out_of_range("byte");
            resetByte = v;
        } catch (const std::exception&) {
            std::cerr << "scan: the application reset byte must be between 0 and 255\n";
            return 1;
        }
    }

    scan::TScanResults results;
    scan::TMBusScanDecode engine(results);
    engine.Set_Converter_Port(static_cast<std::uint16_t>(o.port));
    engine.Set_Time_Scale(o.timeScale);
    engine.Event_Run().set();
    Progress progress(platform::standardErrorIsTerminal());

    const bool started = engine.Start_Scan(
        o.primary ? scan::saPrimaryAddress : scan::saSecondaryAddress, scan::shEthernet, o.ip, o.baud, parity,
        o.appResetOption->count() > 0, o.sndNke, o.cutAfter, o.fixC >= 0, static_cast<std::uint8_t>(std::max(o.fixC, 0)),
        o.remote, resetByte, [&progress](int e, int v, int f, int k) { progress.event(e, v, f, k); });
    if (!started) {
        std::cerr << "scan: the scan could not be started (no local UDP socket)\n";
        return 1;
    }

    bool aborted = false;
    platform::InterruptGuard interrupt;
    // Polls every 20 ms; after an interrupt the loop waits until the engine has left analyzer
    // mode.
    while (engine.InScan()) {
        if (platform::InterruptGuard::requested() && !aborted) {
            std::cerr << "\ninterrupted: leaving analyzer mode\n";
            engine.Abort_Scan();
            aborted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    {
        // The JSON is written even after an interrupt, with whatever slaves were found by then.
        JsonWriter w(2, &std::cout);
        w.beginObject();
        w.member("result", engine.Result());
        w.key("slaves");
        w.beginArray();
        {
            // The wired list is read under the results' mutex, as the engine may have written it
            // from its own thread.
            std::lock_guard lock(results.mutex);
            for (const auto& s : results.Wired) {
                w.beginObject();
                w.key("slave");
                writeSlave(w, s);
                w.key("records");
                writeRecords(w, s.List_Var);
                w.endObject();
            }
        }
        w.endArray();
        w.endObject();
        w.raw("\n");
    }
    // An interrupt gives 130 before any converter failure is looked at.
    if (aborted) return 130;
    if (engine.Result() == scan::Result_Converter_Unanswered) {
        std::cerr << "scan: the converter at " << o.ip << " did not confirm the analyzer mode or the line settings\n";
        return 2;
    }
    return 0;
}

const Registration registration{"scan", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("scan", "one wired M-Bus scan through the converter's analyzer mode");
    auto o = std::make_shared<ScanOptions>();
    auto* primary = cmd->add_flag("--primary", o->primary, "search by primary address (0 to 250)");
    auto* secondary = cmd->add_flag("--secondary", o->secondary, "search by secondary address (wildcard search)");
    primary->excludes(secondary);
    cmd->add_option("--ip", o->ip, "the converter's IPv4 address")->required()->check(CLI::ValidIPV4);
    cmd->add_option("--port", o->port, "the converter's UDP port")->check(CLI::Range(1, 65535));
    cmd->add_option("--baud", o->baud, "M-Bus baud rate")->check(CLI::Range(300, 38400));
    cmd->add_option("--parity", o->parity, "M-Bus parity: none, even or odd")
        ->check(CLI::IsMember({"none", "even", "odd"}));
    cmd->add_option("--cut-after", o->cutAfter, "frames read from one slave at most")->check(CLI::Range(0, 250));
    cmd->add_flag("--snd-nke", o->sndNke, "send SND_NKE before reading");
    o->appResetOption = cmd->add_option("--app-reset", o->appReset, "send an application reset, with this byte when given")
                            ->expected(0, 1);
    cmd->add_option("--fix-c", o->fixC, "fixed C field: 1 for 0x7B/0x73, 0 for 0x5B/0x53")->check(CLI::Range(0, 1));
    cmd->add_flag("--remote", o->remote, "10 s more for every wait (converters reached through a slow link)");
    cmd->add_option("--time-scale", o->timeScale, "factor on pauses and time-outs (simulator demonstrations)")
        ->check(finiteNumber())
        ->check(CLI::Range(0.0, 1.0))
        ->group("");
    cmd->callback([o, &exitCode] { exitCode = runScan(*o); });
}};

} // namespace
} // namespace tessarel::cli
