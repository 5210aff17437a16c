#pragma once
// Runs the configuration flashed into the simulated converter: a thread that
// connects to the configuration's MQTT broker, runs the converter's cycles
// (ConverterTwin) and publishes what they return, and reports on stderr and
// in a status file what keeps a value from its broker.
#include "sim/ConverterTwin.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json_fwd.hpp>

namespace tessarel::sim {

struct TwinOptions {
    double timeScale = 1.0;                          // of the cycle delay, the timers and the retries
    std::map<std::string, std::string> resolve;      // broker names to loopback addresses
    std::filesystem::path statusFile;                // rewritten as things change; empty: none
    std::uint64_t cycles = 0;                        // stop after this many cycles; 0: run until stopped
    std::function<void(const std::string&)> say;     // one line for the user (stderr)
};

class TwinRuntime {
public:
    explicit TwinRuntime(TwinOptions options);
    ~TwinRuntime();
    TwinRuntime(const TwinRuntime&) = delete;
    TwinRuntime& operator=(const TwinRuntime&) = delete;

    // Runs `image` (after stopping what ran before).
    void start(image::ImageContent image, Scenario scenario, std::vector<Bytes> telegrams, scan::TRadioModule module);
    void stop();
    // The cycle limit was reached and the last messages were handed to the broker.
    bool finished() const { return finished_; }
    // The status as the status file holds it.
    std::string statusJson() const;

private:
    void run(ConverterTwin& twin);
    void report(const nlohmann::json& status);

    TwinOptions options_;
    std::unique_ptr<ConverterTwin> twin_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string status_;          // last status written
    std::vector<std::string> said_; // problems already told
};

// Reads the banks as the boot loader holds them in its flash: bank 2 from
// 0x80000 up to the last byte written there, bank 3 at 0x7000.
image::ImageRead Read_Flashed_Image(const std::function<std::vector<std::uint8_t>(std::uint32_t, std::size_t)>& read,
                                    std::size_t bank2Length);

} // namespace tessarel::sim
