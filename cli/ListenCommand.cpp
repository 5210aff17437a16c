// tessarel-cli listen: a wireless reception through the converter. One JSON
// line per telegram taken; the keys given are installed as their meters are
// first heard.
#include "Commands.h"
#include "DecodeJson.h"
#include "platform/Interrupt.h"
#include "Keys.h"
#include "scan/UMBusScanDecode.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace tessarel::cli {
namespace {

// Filled by CLI11 through a shared pointer, then read once by runListen.
struct ListenOptions {
    std::string ip;
    int port = scan::Wireless_Port;
    std::string mode;
    int channel = 0;
    std::vector<std::string> keys;
    std::string keyFile;
    bool raw = false; // each line also carries the module and the datagram
    double seconds = 0; // 0: until interrupted
    bool remote = false;
    std::string localAddress;
    double timeScale = 1.0;
};

// A telegram taken, as the receive thread hands it over.
struct Heard {
    // The engine's meter index, used to install a key only once per meter.
    int index;
    std::uint32_t address; // application-layer identification number
    std::string line;
};

int runListen(const ListenOptions& o) {
    // Maps the --mode text to the engine's mode constant; any other text exits with 1 before any
    // socket is opened.
    static const std::map<std::string, std::int32_t> modes = {
        {"S", scan::Mode_S}, {"T", scan::Mode_T}, {"C", scan::Mode_C}, {"N1", scan::Mode_N1}, {"N2", scan::Mode_N2}};
    const auto mode = modes.find(o.mode);
    if (mode == modes.end()) {
        std::cerr << "listen: --mode must be S, T, N1, N2 or C\n";
        return 1;
    }
    KeyTable keys;
    // Each refusal names its --key by its 1-based position, so the message never repeats the key.
    for (std::size_t i = 0; i < o.keys.size(); ++i) {
        if (std::string why = addKeyEntry(o.keys[i], "--key (" + std::to_string(i + 1) + ")", keys); !why.empty()) {
            std::cerr << "listen: " << why << "\n";
            return 1;
        }
    }
    if (!o.keyFile.empty()) {
        // File entries are read after the --key entries, so a file key replaces a --key for the
        // same address.
        if (std::string why = readKeyFile(o.keyFile, keys, std::cin); !why.empty()) {
            std::cerr << "listen: --keys: " << why << "\n";
            return 1;
        }
    }

    // These three are shared between the receive callback, which fills the queue, and the loop
    // below, which empties it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Heard> queue;
    scan::TScanResults results;
    scan::TMBusScanDecode engine(results);
    if (!o.localAddress.empty()) engine.Set_Local_Address(o.localAddress);
    engine.Set_Time_Scale(o.timeScale);
    engine.Event_Run().set();
    const bool started = engine.Start_Scan_Wireless(
        scan::shEthernet, o.ip, static_cast<std::uint16_t>(o.port), mode->second, o.channel, o.remote,
        [&](int index, const scan::TSlave_wMBus& m) {
            JsonWriter j;
            HeardTelegram t{index, true, false, &m, engine.Radio_Module(), {}};
            if (o.raw) t.datagram = engine.Notified_Datagram();
            writeHeardLine(j, t);
            Heard h{index, static_cast<std::uint32_t>(m.ALA_Address), std::string(j.text())};
            {
                std::lock_guard lock(mutex);
                queue.push_back(std::move(h));
            }
            arrived.notify_one();
        });
    if (!started) {
        std::cerr << "listen: port " << o.port << " cannot be bound on this machine\n";
        return 1;
    }

    platform::InterruptGuard interrupt;
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<std::int64_t>(o.seconds * 1000));
    std::set<int> seen;
    std::map<int, scan::TAesKey> pending; // keys still to install, by meter index
    bool stopping = false;
    // After Stop_Scan the loop keeps draining the queue until the engine reports it is no longer
    // scanning.
    while (engine.InScan()) {
        std::deque<Heard> batch;
        {
            std::unique_lock lock(mutex);
            // The 20 ms limit lets the loop check interrupts, the deadline and pending keys even
            // when no telegram arrives.
            arrived.wait_for(lock, std::chrono::milliseconds(20), [&] { return !queue.empty(); });
            // The swap empties the shared queue under the lock; printing happens outside it, so
            // the receive thread never waits on output.
            batch.swap(queue);
        }
        for (auto& h : batch) {
            std::cout << h.line;
            // A meter's key is looked up only the first time its index is heard; a key for an
            // address never heard is never installed.
            if (seen.insert(h.index).second) {
                auto k = keys.find(h.address);
                if (k != keys.end()) pending[h.index] = k->second;
            }
        }
        std::cout.flush();
        // A key waits while another is being installed.
        for (auto it = pending.begin(); it != pending.end();) {
            // A refused insertion leaves the key pending, and it is tried again on the next pass.
            it = engine.Insert_Wireless_Key(it->first, it->second) ? pending.erase(it) : std::next(it);
        }
        // The stopping flag makes Stop_Scan happen once, whether the interrupt or the deadline
        // comes first.
        if (!stopping && (platform::InterruptGuard::requested() || (o.seconds > 0 && std::chrono::steady_clock::now() >= end))) {
            engine.Stop_Scan();
            stopping = true;
        }
    }
    std::size_t dropped = 0;
    {
        // The wireless list is read under the results' own mutex, as the engine's thread may still
        // hold it.
        std::lock_guard lock(results.mutex);
        dropped = results.Wireless.Dropped();
    }
    if (dropped > 0)
        std::cerr << "listen: " << dropped << " telegram(s) of new meters were not taken: the meter list holds "
                  << scan::TWirelessList::Max_Meters << " meters\n";
    if (engine.Result() == scan::Result_Converter_Unanswered) {
        std::cerr << "listen: the converter at " << o.ip << " or its radio module did not answer as expected\n";
        return 2;
    }
    // A converter that did not answer gives 2 even after an interrupt; otherwise an interrupt
    // gives 130.
    return platform::InterruptGuard::requested() ? 130 : 0;
}

const Registration registration{"listen", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("listen", "a wireless M-Bus reception through the converter");
    auto o = std::make_shared<ListenOptions>();
    cmd->add_option("--ip", o->ip, "the converter's IPv4 address")->required()->check(CLI::ValidIPV4);
    cmd->add_option("--port", o->port, "the converter's UDP port (also the local one)")->check(CLI::Range(1, 65535));
    cmd->add_option("--mode", o->mode, "wireless M-Bus mode: S, T, N1, N2 or C")->required();
    cmd->add_option("--channel", o->channel, "radio channel (N modes)")->check(CLI::Range(0, 8));
    cmd->add_option("--key", o->keys, "ADDRESS=KEY: a meter's identification number (8 hex digits) and AES key")
        ->allow_extra_args(false);
    cmd->add_option("--keys", o->keyFile,
                    "a file of ADDRESS=KEY lines that only its owner may read (\"-\": standard input)");
    cmd->add_option("--seconds", o->seconds, "end after this many seconds (default: at Ctrl-C)")
        ->check(finiteNumber())
        ->check(CLI::Range(0.0, 1e7));
    cmd->add_flag("--raw", o->raw,
                  "add the radio module and the datagram (hexadecimal) to each line, so that "
                  "decode --wireless --stdin can replay a capture");
    cmd->add_flag("--remote", o->remote, "10 s more for every wait (converters reached through a slow link)");
    cmd->add_option("--local-address", o->localAddress,
                    "local address to bind (a converter simulated on this machine uses another loopback address)")
        ->check(CLI::ValidIPV4);
    cmd->add_option("--time-scale", o->timeScale, "factor on time-outs (simulator demonstrations)")
        ->check(finiteNumber())
        ->check(CLI::Range(0.0, 1.0))
        ->group("");
    // The shared pointer keeps the options alive until CLI11 runs the callback after parsing.
    cmd->callback([o, &exitCode] { exitCode = runListen(*o); });
}};

} // namespace
} // namespace tessarel::cli
