#pragma once
// The converter's own work, as the configuration written into it asks:
// poll the wired nodes on the simulated bus, take the radio telegrams of the
// wireless meter table, find each variable in its meter's records, and say
// which messages are due to the broker. No threads and no network here: the
// runtime (TwinRuntime) drives it and sends what it returns.
#include "decode/UDecode_MBus.h"
#include "image/ImageReader.h"
#include "mqtt/TopicKeywords.h"
#include "scan/Wireless.h"
#include "sim/ConverterSim.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::sim {

// One message due to the broker.
struct Publication {
    std::string topic;
    std::string payload;
    int qos = 0;
    bool retained = false;
    bool wireless = false;
    std::size_t node = 0;     // position in its bus's node list
    std::size_t variable = 0; // position in its node
};

// Something in the configuration or on the bus that keeps a value from its topic.
struct TwinProblem {
    std::string kind;    // "no-answer", "no-record", "no-topic", "not-decrypted", "never-published"
    std::string node;    // "wired node 2 (primary address 3)", "wireless meter 12345678"
    std::string variable; // "variable 1", empty for a node
    std::string message;
    bool operator==(const TwinProblem&) const = default;
};

using TwinClock = std::chrono::steady_clock;

class ConverterTwin {
public:
    // `module` frames the telegrams as the converter's radio module forwards them.
    ConverterTwin(image::ImageContent image, Scenario scenario, std::vector<Bytes> telegrams,
                  scan::TRadioModule module = scan::rmTelit);
    // The node states point into the twin's own image.
    ConverterTwin(const ConverterTwin&) = delete;
    ConverterTwin& operator=(const ConverterTwin&) = delete;

    // One cycle: every wired node polled, every telegram taken once; appends
    // the messages due at `now` (on change, and those whose timer ran out:
    // `timeScale` shortens the timers).
    void Cycle(TwinClock::time_point now, double timeScale, std::vector<Publication>& out);

    // Problems of the last cycle, in node order.
    const std::vector<TwinProblem>& Problems() const { return problems_; }
    const image::ImageContent& Image() const { return image_; }
    std::uint64_t Cycles() const { return cycles_; }
    // The reading time of $TIME$; by default the system clock.
    void Set_Wall_Clock(std::function<std::chrono::system_clock::time_point()> clock) { wallClock_ = std::move(clock); }
    // Seconds between cycles, from the port settings.
    double Cycle_Seconds() const { return image_.mbusSettings.requestDelay; }

private:
    struct VariableState {
        std::optional<std::string> lastValue;   // value text last published
        std::optional<int> lastState;           // node state last published
        std::optional<TwinClock::time_point> lastTimer;
        mqtt::TKeywordValues values;            // of the last reading
        bool read = false;
    };
    struct NodeState {
        bool wireless = false;
        const image::TMBus_Nodo* node = nullptr;
        std::string name;
        int nodeState = 0;
        bool answered = false;
        std::vector<VariableState> variables;
    };

    void pollWired(std::size_t i);
    void takeTelegrams();
    void evaluate(NodeState& n, const scan::TVariableList* records, const std::string& primary,
                  const std::string& secondary, const std::string& accessNumber, const std::string& rssi);
    void publishDue(NodeState& n, std::size_t index, TwinClock::time_point now, double timeScale,
                    std::vector<Publication>& out);
    std::optional<Bytes> ask(const Bytes& frame);

    image::ImageContent image_;
    AnalyzerCore bus_;
    std::vector<Bytes> datagrams_; // the telegrams as the module forwards them
    scan::TRadioModule module_;
    scan::TMBusDecoder decoder_;
    scan::TWirelessReceiver receiver_;
    scan::TWirelessList meters_; // one per wireless node, in node order
    std::vector<NodeState> wired_;
    std::vector<NodeState> wireless_;
    std::vector<TwinProblem> problems_;
    std::function<std::chrono::system_clock::time_point()> wallClock_;
    std::uint64_t cycles_ = 0;
};

// The value a variable publishes from its record: BCD taken as it is unless
// the variable converts it, then the post-operation (÷ or × 10ⁿ).
std::string Variable_Value(const scan::TVariable_MBus& record, const image::TMBus_Variabile& variable);

// The record a variable reads: by type (type, function, data field, unit,
// storage, tariff, VIFE, ASCII unit) or by position (1-based); `position`
// receives its place. Null when none fits.
const scan::TVariable_MBus* Find_Record(const scan::TVariableList& records, const image::TMBus_Variabile& variable,
                                        bool byPosition, std::size_t& position);

} // namespace tessarel::sim
