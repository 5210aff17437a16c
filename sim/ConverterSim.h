#pragma once
// The converter simulator: the converter's UDP command interface on a
// loopback address. In analyzer mode every M-Bus frame received is "put on
// the bus" and the answer of the simulated slaves comes back as one
// datagram ("NO_SLAVE" + 0x0A 0x0D when the bus stays silent).
#include "sim/RadioSim.h"
#include "sim/Scenario.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace tessarel::sim {

struct Faults {
    double dropShare = 0;            // answers not sent
    double garbleShare = 0;          // answers with bytes changed
    int delayMs = 0;                 // every answer this much later
    bool wrongAnalyzerReply = false; // "Analyzer_Mode Enabled!" without its line end
    bool wrongLineReply = false;     // the set-line command answered with another text
    bool oversized = false;          // M-Bus answers padded to 8192 bytes
    std::uint32_t seed = 1;          // of the drop and garble choices
};

// The converter's logic without the network: a request in, the reply (if
// any) out. Not thread-safe; ConverterSim serialises the calls.
class AnalyzerCore {
public:
    AnalyzerCore(Scenario scenario, Faults faults);

    std::optional<Bytes> handle(std::span<const std::uint8_t> request);

    bool analyzerMode() const { return analyzer_; }
    // What the slaves answer to one M-Bus frame, as it is on the bus (no
    // faults); nothing when they stay silent.
    std::optional<Bytes> answerOnBus(std::span<const std::uint8_t> frame) { return busAnswer(frame); }
    const Scenario& scenario() const { return scenario_; }

private:
    struct SlaveState {
        std::size_t next = 0;
        bool selected = false;
    };
    std::optional<Bytes> busAnswer(std::span<const std::uint8_t> frame);
    std::vector<std::size_t> addressed(std::uint8_t address) const;
    std::optional<Bytes> faulted(Bytes answer);

    Scenario scenario_;
    Faults faults_;
    std::vector<SlaveState> state_;
    bool analyzer_ = false;
    std::mt19937 random_;
};

// Bytes of a collision of several answers: never a single 0xE5 nor a valid frame.
Bytes collision(const std::vector<Bytes>& answers);

// The radio side of the simulator.
struct RadioOptions {
    RadioModule module = RadioModule::None;
    std::vector<Bytes> telegrams; // sent in turn while the module receives
    double ratePerSecond = 10;    // telegrams per second
    int repeat = 1;               // passes over the telegrams
    std::uint8_t signal = 0;      // signal byte; 0: a typical level for the module
    bool lateTelegram = false;    // one more telegram just before the answer that ends receiving
};

// A simulator on UDP. Binds only to 127.0.0.0/8 and answers only senders there.
class ConverterSim {
public:
    ConverterSim(Scenario scenario, Faults faults = {}, RadioOptions radio = {});
    ~ConverterSim();
    ConverterSim(const ConverterSim&) = delete;
    ConverterSim& operator=(const ConverterSim&) = delete;

    // Port 0 takes any free port. False with the reason in `error` on failure.
    bool start(const std::string& address, std::uint16_t port, std::string& error);
    void stop();
    std::uint16_t port() const;

    // Every datagram received so far, in order.
    std::vector<Bytes> requests() const;
    void clearRequests();
    bool analyzerMode() const;
    // Keys the radio module took, in order.
    std::vector<InstalledKey> radioKeys() const;
    // Telegrams sent so far.
    int telegramsSent() const;
    // RadioCrafts: key table positions cleared.
    int radioClearedPositions() const;
    int radioMode() const;
    bool radioReceiving() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True for a dotted address in 127.0.0.0/8.
bool isLoopback(const std::string& address);

} // namespace tessarel::sim
