// tessarel-cli watch PROJECT_DIR [--resolve HOST=ADDRESS] [--seconds N] [--count N]:
// connects to the project's broker with the project's own credentials and
// TLS material, subscribes to the project's publish topics (keywords as
// wildcards) and prints one JSON line per message: topic, payload, QoS,
// retained, arrival time, and the node and variables of the project it
// belongs to ("known": false for a topic of no variable). Exit 0 when a
// message arrived, 3 when none did, 2 on a connection, TLS or authentication
// failure (with its reason), 1 on usage errors, 130 on Ctrl-C.
#include "Commands.h"

#include "image/CompileError.h"
#include "image/MqttBlock.h"
#include "image/ProjectXml.h"
#include "mbus/Network.h"
#include "mqtt/BrokerOptions.h"
#include "mqtt/TopicKeywords.h"
#include "platform/Interrupt.h"
#include "platform/Mqtt.h"
#include "shell/IntegerText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace tessarel::cli {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Filled by CLI11 from the subcommand's arguments; a seconds or count of 0 sets no limit of that
// kind.
struct WatchOptions {
    std::string project;
    std::vector<std::string> resolves;
    double seconds = 0;
    long long count = 0;
};

// Bounds the connection and, separately, the subscription acknowledgement.
constexpr std::chrono::milliseconds kConnectTimeout{10000};

// Formats as UTC, taking the seconds from strftime and the milliseconds from the epoch count
// modulo 1000, so a count ending in 1234 ms gives ".234Z".
std::string arrivalTime(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char b[40];
    // The 19 characters written leave room in 40 for the 5-character fraction and its terminator;
    // n marks where the fraction starts.
    const std::size_t n = std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(b + n, sizeof b - n, ".%03dZ", static_cast<int>(ms));
    return b;
}

// The project's nodes and variables, to say where a message comes from.
class Attribution {
public:
    // secondaries_[i] belongs to network_[i]: wired nodes give their decimal secondary number, and
    // wireless nodes give the radio address text of wMBus_Add, read as 0 when it does not parse.
    // Topics stay in project order because a variable's Topic field is a zero-based index into
    // them.
    Attribution(std::vector<std::string> topics, mbus::Network network)
        : topics_(std::move(topics)), network_(std::move(network)) {
        // The address each node's topics carry, read once rather than per message.
        for (const mbus::TNodo& n : network_)
            secondaries_.push_back(
                n.wired() ? std::to_string(n.Node_ID_Secondary)
                          : mqtt::Radio_Address_Text(static_cast<std::uint32_t>(shell::parseInteger(n.wMBus_Add).value_or(0))));
    }

    // Rows are tried in order, and the first one whose pattern matches and has an enabled variable
    // on an enabled, address-matching node decides the result; later rows are not examined.
    // topic_row is written only when a node is found.
    void describe(const std::string& topic, Json& line) const {
        Json node = nullptr;
        Json variables = Json::array();
        for (std::size_t t = 0; t < topics_.size(); ++t) {
            std::string primary, secondary;
            if (!mqtt::Topic_Matches(topics_[t], topic, &primary, &secondary)) continue;
            // $PRIMARY$ limits candidates to wired nodes whose primary address equals the matched
            // text, and $SECONDARY$ compares secondary text ignoring leading zeros; a row with
            // neither keyword accepts every enabled node.
            const bool byPrimary = topics_[t].find("$PRIMARY$") != std::string::npos;
            const bool bySecondary = topics_[t].find("$SECONDARY$") != std::string::npos;
            for (std::size_t i = 0; i < network_.size(); ++i) {
                const mbus::TNodo& n = network_[i];
                const std::string& secondaryText = secondaries_[i];
                if (!n.Enable) continue;
                if (byPrimary && (!n.wired() || primary != std::to_string(n.Node_ID_Primary))) continue;
                if (bySecondary && !sameDigits(secondary, secondaryText)) continue;
                bool any = false;
                for (const mbus::TVariabile& v : n.Var_List) {
                    // All enabled variables on the row are collected from every matching node, not
                    // only from the reported node.
                    if (!v.Enable || v.Topic != static_cast<std::int32_t>(t)) continue;
                    variables.push_back(v.Description);
                    any = true;
                }
                // The reported node is the first that contributes a variable; later nodes add
                // variables only.
                if (any && node.is_null()) {
                    node = Json{{"description", n.Description}, {"bus", n.wired() ? "wired" : "wireless"}};
                    if (n.wired()) {
                        node["primary"] = n.Node_ID_Primary;
                        node["secondary"] = n.Node_ID_Secondary;
                    } else {
                        node["address"] = secondaryText;
                    }
                }
            }
            if (!node.is_null()) {
                // One-based, so the first publish topic reports 1.
                line["topic_row"] = t + 1;
                break;
            }
        }
        // variables is non-empty only when node is set, so both are empty when known is false.
        line["known"] = !node.is_null();
        line["node"] = node;
        // Only a single match is repeated as a scalar; with two or more, variable is null.
        line["variable"] = variables.size() == 1 ? variables.front() : Json(nullptr);
        line["variables"] = variables;
    }

private:
    // "00012345" names the same meter as "12345".
    static bool sameDigits(const std::string& a, const std::string& b) {
        // An empty or all-zero text reduces to "0", so "", "000" and "0" compare equal.
        auto strip = [](const std::string& s) {
            const auto first = s.find_first_not_of('0');
            return first == std::string::npos ? std::string("0") : s.substr(first);
        };
        return strip(a) == strip(b);
    }

    std::vector<std::string> topics_;
    mbus::Network network_;
    std::vector<std::string> secondaries_; // by node
};

int runWatch(const WatchOptions& o) {
    std::map<std::string, std::string> resolve;
    for (const std::string& r : o.resolves) {
        const auto mapping = mqtt::Parse_Resolve(r);
        if (!mapping) {
            std::cerr << "watch: --resolve takes HOST=ADDRESS, not \"" << r << "\"\n";
            return 1;
        }
        // A later --resolve for the same host replaces an earlier one.
        resolve[mapping->first] = mapping->second;
    }
    const fs::path folder = o.project;
    image::TMQTT record;
    image::Reset_MQTT_Record(record);
    mbus::NetworkLoad network;
    try {
        image::ProjectXml parGenFile;
        image::Load_Project_File(parGenFile, folder, image::kParGenName);
        // Only ParGen must exist, as it holds the broker settings; the topics file has no presence
        // check.
        if (!parGenFile.present) {
            std::cerr << "watch: " << (folder / image::kParGenName).string()
                      << " does not exist: the project names no broker\n";
            return 1;
        }
        image::Read_MQTT_Settings(record, image::ParGenReader(parGenFile), folder);
        image::ProjectXml topicsFile;
        image::Load_Project_File(topicsFile, folder, image::kTopicsName);
        image::Read_MQTT_Topics(record, topicsFile);
    } catch (const image::CompileError& e) {
        std::cerr << "watch: " << e.what() << "\n";
        return 1;
    }
    // Loaded outside the try: its failure comes back in the error field, not as a CompileError.
    network = mbus::Load_Network(folder / image::kNetworkName);
    if (!network.error.empty()) {
        std::cerr << "watch: " << network.error << "\n";
        return 1;
    }
    if (mqtt::Broker_Host(record.Broker.text).empty()) {
        std::cerr << "watch: the project names no broker (MQTT_Server_URL is empty)\n";
        return 1;
    }
    if (record.Publish.empty()) {
        std::cerr << "watch: the project has no publish topics\n";
        return 1;
    }
    std::vector<std::string> topics, filters;
    for (const auto& p : record.Publish) {
        topics.push_back(p.Topic.text);
        // Topics that differ only in keyword text can give one filter, which is then subscribed
        // once; topics keeps every row, so its indices still match the variables' Topic values.
        std::string f = mqtt::Topic_Filter(p.Topic.text);
        if (std::find(filters.begin(), filters.end(), f) == filters.end()) filters.push_back(std::move(f));
    }
    // network.nodes is moved out here and not used afterwards.
    const Attribution attribution(topics, std::move(network.nodes));

    platform::MqttOptions options = mqtt::Broker_Options(record, resolve);
    // The converter holds the project's client identifier; the broker would
    // end its connection if a second client took the same one.
    options.clientId = "tessarel-watch-" + std::to_string(std::random_device{}() & 0xFFFFFF);
    options.cleanSession = true;
    // Clears the will taken from the project's settings, so this connection registers none.
    options.will.reset();
    if (options.tls.enabled && !options.tls.verifyBroker)
        std::cerr << "watch: warning: the project's server authentication is off: the broker's certificate is not checked\n";

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<platform::MqttMessage, std::chrono::system_clock::time_point>> queue;
    platform::MqttClient client;
    // The callback only timestamps and queues under the mutex, then wakes the loop; formatting and
    // printing happen in the loop without the lock.
    client.onMessage([&](const platform::MqttMessage& m) {
        {
            std::lock_guard lock(mutex);
            queue.emplace_back(m, std::chrono::system_clock::now());
        }
        arrived.notify_one();
    });
    // Lives until runWatch returns; the loop polls requested() to stop with 130.
    platform::InterruptGuard interrupt;
    if (const auto outcome = client.connect(options, kConnectTimeout); !outcome.ok()) {
        std::cerr << "watch: " << outcome.reason << "\n";
        return outcome.failure == platform::MqttFailure::Library ? 1 : 2;
    }
    // All filters go at QoS 1; a refused subscription exits with 2 even though the connection
    // itself succeeded.
    if (const auto outcome = client.subscribe(filters, 1, kConnectTimeout); !outcome.ok()) {
        std::cerr << "watch: " << outcome.reason << "\n";
        return 2;
    }
    std::cerr << "watch: subscribed to " << filters.size() << " topic filter(s) at " << options.host << ":"
              << options.port << "\n";

    // --seconds 2.5 sets the deadline 2500 ms ahead; with 0 the deadline is ignored, since the
    // test below needs seconds > 0.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<std::int64_t>(o.seconds * 1000));
    long long received = 0;
    int code = 0;
    while (true) {
        std::deque<std::pair<platform::MqttMessage, std::chrono::system_clock::time_point>> batch;
        {
            std::unique_lock lock(mutex);
            // Waking at least every 50 ms lets interrupts, the deadline and a lost link be noticed
            // without traffic; the swap takes every queued message in one locked step.
            arrived.wait_for(lock, std::chrono::milliseconds(50), [&] { return !queue.empty(); });
            batch.swap(queue);
        }
        for (const auto& [m, at] : batch) {
            // Past the count, the rest of the batch is discarded: with --count 2 and three queued
            // messages, two lines print.
            if (o.count > 0 && received >= o.count) break;
            Json line;
            line["topic"] = m.topic;
            line["payload"] = m.payload;
            line["qos"] = m.qos;
            line["retained"] = m.retained;
            line["time"] = arrivalTime(at);
            attribution.describe(m.topic, line);
            // dump(-1) keeps each message on one line, and the replace handler substitutes invalid
            // UTF-8 in a payload instead of throwing.
            std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
            ++received;
        }
        std::cout.flush();
        // The checks run in the order count, interrupt, deadline, connection. So reaching the
        // count gives 0 even with a Ctrl-C in the same round, and a link lost after the deadline
        // goes unreported.
        if (o.count > 0 && received >= o.count) break;
        if (platform::InterruptGuard::requested()) {
            code = 130;
            break;
        }
        if (o.seconds > 0 && std::chrono::steady_clock::now() >= end) break;
        if (!client.connected()) {
            std::cerr << "watch: " << client.lost().reason << "\n";
            code = 2;
            break;
        }
    }
    client.disconnect();
    // An interrupt or a lost link keeps its code even when lines were printed.
    if (code != 0) return code;
    if (received == 0) {
        std::cerr << "watch: no message arrived\n";
        return 3;
    }
    return 0;
}

const Registration registration{"watch", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("watch", "subscribe to a project's publish topics at its broker and print each message");
    // The shared_ptr captured by the callback keeps the options alive after this setup lambda
    // returns, until CLI11 runs the callback.
    auto o = std::make_shared<WatchOptions>();
    cmd->add_option("PROJECT_DIR", o->project, "the project folder")->required()->check(CLI::ExistingDirectory);
    cmd->add_option("--resolve", o->resolves,
                    "HOST=ADDRESS[:PORT]: connect to ADDRESS for the broker named HOST (the certificate is still checked "
                    "against HOST); may be given several times");
    // Both checks must pass; the range keeps the millisecond conversion in runWatch well inside 64
    // bits.
    cmd->add_option("--seconds", o->seconds, "stop after this many seconds (0: until Ctrl-C or --count)")
        ->check(CLI::Range(0.0, 1e9))
        ->check(finiteNumber());
    cmd->add_option("--count", o->count, "stop after this many messages")->check(CLI::Range(0LL, 1000000000LL));
    // The code lands in main's exitCode, which main returns after parsing.
    cmd->callback([o, &exitCode] { exitCode = runWatch(*o); });
}};

} // namespace
} // namespace tessarel::cli
