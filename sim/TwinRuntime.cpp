/*
 * Runs a ConverterTwin on a worker thread and publishes what it produces to the configuration's
 * MQTT broker. start stops any previous run, builds the twin and launches run. Each pass of run
 * drops a lost client, retries the connection on a scaled timer, runs one twin cycle and publishes
 * its publications. It then tells new problems once and writes the status only when it changed.
 * stop raises stop_ under mutex_, wakes the loop's timed wait and joins; the destructor calls it,
 * and status_ is shared with statusJson under mutex_.
 */
#include "sim/TwinRuntime.h"

#include "image/UCompile.h"
#include "mqtt/BrokerOptions.h"
#include "platform/Files.h"
#include "platform/Mqtt.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tessarel::sim {
namespace {

constexpr std::uint32_t kBank3Address = 0x07000; // where an update writes bank 3
constexpr std::chrono::milliseconds kConnectTimeout{5000};
constexpr double kRetrySeconds = 5;
constexpr std::chrono::milliseconds kShortestPause{20}; // between cycles at any time scale

// Scales a duration in seconds by the time scale, treating a negative scale as 0 and never going
// below 20 ms: 5 s at scale 0.1 gives 500 ms, and at scale 0 gives 20 ms.
std::chrono::milliseconds scaled(double seconds, double scale) {
    return std::max(kShortestPause,
                    std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 * std::max(scale, 0.0))));
}

nlohmann::json problemJson(const TwinProblem& p) {
    nlohmann::json j{{"kind", p.kind}, {"node", p.node}, {"message", p.message}};
    // The variable key appears only when the problem names one.
    if (!p.variable.empty()) j["variable"] = p.variable;
    return j;
}

} // namespace

image::ImageRead Read_Flashed_Image(const std::function<std::vector<std::uint8_t>(std::uint32_t, std::size_t)>& read,
                                    std::size_t bank2Length) {
    // bank2Length bytes are read from kBank2Address; main passes the length the boot loader
    // reports as written there.
    std::vector<std::uint8_t> bank2 = read(image::kBank2Address, bank2Length);
    // The image ends with a zero byte; what follows it is erased flash.
    while (!bank2.empty() && bank2.back() == 0xFF) bank2.pop_back();
    const std::vector<std::uint8_t> bank3 = read(kBank3Address, image::kBank3Length);
    return image::Read_Image(bank2, bank3);
}

TwinRuntime::TwinRuntime(TwinOptions options) : options_(std::move(options)) {}

TwinRuntime::~TwinRuntime() { stop(); }

void TwinRuntime::start(image::ImageContent image, Scenario scenario, std::vector<Bytes> telegrams,
                        scan::TRadioModule module) {
    // The previous thread is joined before twin_ is replaced, since that thread works on a
    // reference to the old twin.
    stop();
    twin_ = std::make_unique<ConverterTwin>(std::move(image), std::move(scenario), std::move(telegrams), module);
    // The flags are reset only after the old thread has ended, so it never sees them cleared.
    stop_ = false;
    finished_ = false;
    thread_ = std::thread([this] { run(*twin_); });
}

void TwinRuntime::stop() {
    {
        std::lock_guard lock(mutex_);
        // Setting the flag under the mutex keeps the notify from slipping between the wait's
        // predicate check and its sleep. Calling stop again, or with no thread running, only sets
        // the flag.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string TwinRuntime::statusJson() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void TwinRuntime::report(const nlohmann::json& status) {
    std::string text = status.dump(2) + "\n";
    {
        std::lock_guard lock(mutex_);
        // An unchanged status is neither stored again nor written to the file.
        if (text == status_) return;
        status_ = text;
    }
    // The file is written outside the lock; a failure is only told through say, when one is set.
    if (!options_.statusFile.empty()) {
        if (const std::string why = platform::writeFileAtomic(options_.statusFile, text); !why.empty() && options_.say)
            options_.say("the status file cannot be written: " + why);
    }
}

void TwinRuntime::run(ConverterTwin& twin) {
    const image::ImageContent& image = twin.Image();
    const platform::MqttOptions broker = mqtt::Broker_Options(image.mqtt, options_.resolve);
    const std::string address = broker.address.empty() ? broker.host : broker.address;
    auto say = [&](const std::string& line) {
        if (options_.say) options_.say(line);
    };
    say("running the flashed configuration: " + std::to_string(image.network.Wired.size()) + " wired and " +
        std::to_string(image.network.Wireless.size()) + " wireless nodes, " + std::to_string(image.mqtt.Publish.size()) +
        " publish topics, broker " + broker.host + ":" + std::to_string(broker.port) +
        (broker.address.empty() ? "" : " at " + broker.address));

    std::unique_ptr<platform::MqttClient> client;
    platform::MqttOutcome failure;
    std::string lastFailure;
    std::optional<TwinClock::time_point> nextAttempt;
    std::uint64_t published = 0, unpublished = 0;
    // The simulator talks to loopback addresses only.
    const bool loopback = isLoopback(address) || address == "localhost";
    // With no host, or with a non-loopback address, failure is set here and never cleared, since
    // no connection is ever tried. lastFailure makes sure it is told only once.
    if (broker.host.empty())
        failure = {platform::MqttFailure::Unreachable, "the configuration names no broker (its broker address is empty)"};
    else if (!loopback)
        failure = {platform::MqttFailure::Unreachable,
                   "the broker " + address + " is not a loopback address; the simulator connects to loopback only: "
                   "map the broker's name with --resolve " + broker.host + "=127.0.0.1"};
    std::vector<Publication> due;
    while (!stop_) {
        const auto now = TwinClock::now();
        // A lost connection keeps its reason as the failure. nextAttempt is then unset or already
        // past, so the reconnection is tried in this same pass.
        if (client && !client->connected()) {
            failure = client->lost();
            client.reset();
        }
        if (loopback && !client && (!nextAttempt || now >= *nextAttempt)) {
            client = std::make_unique<platform::MqttClient>();
            failure = client->connect(broker, kConnectTimeout);
            if (failure.ok()) {
                say("connected to the broker " + broker.host + ":" + std::to_string(broker.port));
                // Clearing lastFailure lets a later failure with the same reason be told again.
                lastFailure.clear();
            } else {
                client.reset();
                // A failed attempt waits five seconds, scaled, before the next one.
                nextAttempt = now + scaled(kRetrySeconds, options_.timeScale);
            }
        }
        if (!failure.ok() && failure.reason != lastFailure) {
            say("MQTT: " + failure.reason);
            lastFailure = failure.reason;
        }

        due.clear();
        twin.Cycle(now, options_.timeScale, due);
        for (const Publication& p : due) {
            // Publications made while disconnected are counted, not queued.
            if (client && client->publish(p.topic, p.payload, p.qos, p.retained)) ++published;
            else ++unpublished;
        }
        for (const TwinProblem& p : twin.Problems()) {
            // Problems are told once per distinct message text. said_ is not cleared by start, so
            // a message told in an earlier run stays silent.
            if (std::find(said_.begin(), said_.end(), p.message) != said_.end()) continue;
            said_.push_back(p.message);
            say(p.message);
        }

        nlohmann::json status;
        status["broker"] = {{"host", broker.host}, {"address", address}, {"port", broker.port}, {"tls", broker.tls.enabled}};
        // connecting means there is no client and no failure recorded yet.
        status["connection"] = client ? "connected" : failure.ok() ? "connecting" : "failed";
        status["failure"] = failure.ok() ? nlohmann::json(nullptr)
                                         : nlohmann::json{{"kind", platform::mqttFailureName(failure.failure)},
                                                          {"reason", failure.reason}};
        status["cycles"] = twin.Cycles();
        status["published"] = published;
        status["not_published"] = unpublished;
        status["problems"] = nlohmann::json::array();
        for (const TwinProblem& p : twin.Problems()) status["problems"].push_back(problemJson(p));
        report(status);

        // With a cycle limit, the loop waits up to the connect timeout for the last messages to be
        // handed over before setting finished_, which main polls.
        if (options_.cycles > 0 && twin.Cycles() >= options_.cycles) {
            if (client) client->waitHandedOver(kConnectTimeout);
            finished_ = true;
            break;
        }
        std::unique_lock lock(mutex_);
        // Sleeps one scaled cycle, waking early when stop sets stop_.
        wake_.wait_for(lock, scaled(twin.Cycle_Seconds(), options_.timeScale), [&] { return stop_.load(); });
    }
    if (client) client->disconnect();
}

} // namespace tessarel::sim
