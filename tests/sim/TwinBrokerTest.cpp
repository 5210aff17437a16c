// The whole road to a real broker: the example project compiled and written
// into the simulated converter, which runs it and publishes to Mosquitto;
// an independent subscriber (mosquitto_sub) and `tessarel-cli watch` see what
// arrives. Then what keeps readings from their broker: a CA the broker's
// certificate does not come from, a wrong key password, a name the
// certificate does not carry, a wrong password.
#include "sim/TwinRuntime.h"
#include "sim/TwinTestSupport.h"
#include "support/Broker.h"
#include "support/CliRun.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

namespace tessarel::test {
namespace {

using Json = nlohmann::json;
const std::string kBrokerName = "broker.building.example";

// mosquitto_sub, subscribed before the constructor returns; the messages
// (topic, payload) once it has ended (after `count` messages or `seconds`).
class Subscriber {
public:
    // -d makes mosquitto_sub print its protocol steps, and 2>&1 sends them into the pipe. -v
    // prints "topic payload". -C and -W end the program after count messages or after the given
    // seconds. The loop reads up to the "received SUBACK" line, so once the constructor returns
    // the broker holds the subscription and no later publication can be missed.
    Subscriber(int port, int count, int seconds, const std::string& extra = {}, const std::string& topic = "building/#") {
        // Line-buffered: the subscription is seen when it happens, not when the program ends.
        const std::string cmd = "stdbuf -oL mosquitto_sub -d -h 127.0.0.1 -p " + std::to_string(port) + " -t '" + topic + "' -q 1 -v -C " +
                                std::to_string(count) + " -W " + std::to_string(seconds) + " " + extra + " 2>&1";
        // If popen fails, pipe_ stays null, readLine returns false, and subscribed() stays false.
        pipe_ = ::popen(cmd.c_str(), "r");
        std::string line;
        while (readLine(line)) {
            log_ += line + "\n";
            // Stops at SUBACK and leaves the rest of the output in the pipe for messages().
            if (line.find("received SUBACK") != std::string::npos) {
                subscribed_ = true;
                break;
            }
        }
    }
    ~Subscriber() {
        // pclose waits for mosquitto_sub to end, so destroying a subscriber can block until its -C
        // or -W limit is reached.
        if (pipe_) ::pclose(pipe_);
    }
    bool subscribed() const { return subscribed_; }
    const std::string& log() const { return log_; }

    // Reads to the end of the pipe, which blocks until mosquitto_sub exits, so only the first call
    // returns messages. Each line is split at its first blank into topic and payload; a line
    // without a blank gives an empty payload.
    std::vector<std::pair<std::string, std::string>> messages() {
        std::vector<std::pair<std::string, std::string>> out;
        std::string line;
        while (readLine(line)) {
            log_ += line + "\n";
            // Lines that do not start with "building/" are the -d report lines and are skipped.
            if (!line.starts_with("building/")) continue; // the client's own report lines
            const auto blank = line.find(' ');
            out.emplace_back(line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1));
        }
        return out;
    }

private:
    // Reads one byte at a time up to '\n' and drops the newline. It returns false only at end of
    // file with nothing read, so a last line without a newline still counts.
    bool readLine(std::string& line) {
        line.clear();
        if (!pipe_) return false;
        int c;
        while ((c = std::fgetc(pipe_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        return c != EOF || !line.empty();
    }
    FILE* pipe_ = nullptr;
    bool subscribed_ = false;
    std::string log_;
};

// converter-sim as a program of its own, running the example's scenario and
// telegrams for the broker at `port`, ended with the test.
class SimProgram {
public:
    // Every run gets the example's telegrams, --run, a --resolve from kBrokerName to the broker's
    // port, and a status file in its own TempDir; the caller's arguments are appended after these.
    // Standard error goes to stderr.txt in the same folder, where waitListening and errors() read
    // it.
    SimProgram(int port, std::vector<std::string> more, const std::filesystem::path& scenario = kExample / "scenario.json") {
        std::vector<std::string> args = {TESSAREL_SIM_PATH,
                                         "--port",      "0",
                                         "--scenario",  scenario.string(),
                                         "--telegrams", (kExample / "telegrams.tsv").string(),
                                         "--run",       "--resolve",
                                         kBrokerName + "=127.0.0.1:" + std::to_string(port),
                                         "--status",    status().string()};
        args.insert(args.end(), more.begin(), more.end());
        // pid_ of 0 means no running child, and waitExit and end() both rely on that.
        pid_ = Spawn_Quiet(args, (dir_ / "stderr.txt").string());
    }
    // The program is stopped with SIGINT if it is still running, so a failed assertion cannot
    // leave it behind.
    ~SimProgram() { end(); }
    // Waits for the program to end by itself (its cycles done); its exit code, -1 on a time-out.
    int waitExit(std::chrono::seconds limit) {
        // Polls every 20 ms with WNOHANG. A death by signal gives -1, the same as a time-out.
        // After a time-out pid_ is kept, so end() or the destructor still stops the program.
        for (auto end = std::chrono::steady_clock::now() + limit; pid_ != 0 && std::chrono::steady_clock::now() < end;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // Sends the signal, then waits for the program without a limit. It returns 0 at once if the
    // program has already been reaped.
    int end(int signal = SIGINT) {
        if (pid_ == 0) return 0;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits until the program says it listens (its boot loader, when asked for, is up then).
    bool waitListening(std::chrono::seconds limit = std::chrono::seconds(30)) const {
        // Polls stderr.txt every 20 ms for "listening on", up to the limit (30 s by default).
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (errors().find("listening on") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Reads the whole file on every call; the result is empty while the file does not exist yet.
    std::string errors() const {
        std::ifstream in(dir_ / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path status() const { return dir_ / "status.json"; }

private:
    TempDir dir_;
    pid_t pid_ = 0;
};

// With exceptions turned off, a missing or half-written file gives a discarded value instead of
// throwing; callers check is_object() or compare single fields.
Json readJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return Json::parse(in, nullptr, false);
}

// What `tessarel-cli decode` gives for each enabled variable of the example,
// by the variable's topic: the values in the order of the variables.
std::map<std::string, std::vector<std::string>> decodedValues(const std::filesystem::path& project) {
    // Keys are the primary address as decimal text for wired slaves and the eight-hex-digit radio
    // address for telegrams, matching the keys the loop over nodes builds below.
    std::map<std::string, Json> records; // by primary address or radio address
    std::ifstream in(kExample / "scenario.json");
    const Json scenario = Json::parse(in);
    for (const Json& slave : scenario["slaves"]) {
        // Decodes only each slave's first frame, and parses the whole --jsonl output as one JSON
        // document.
        const CliRun r = runCli("decode --jsonl '" + slave["frames"][0].get<std::string>() + "'");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        records[std::to_string(slave["primary"].get<int>())] = Json::parse(r.out)["records"];
    }
    std::ifstream tsv(kExample / "telegrams.tsv");
    std::string line;
    // Skips the header line of the TSV file.
    std::getline(tsv, line);
    while (std::getline(tsv, line)) {
        std::vector<std::string> f;
        std::stringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
        // The address is hex characters 8 to 15 of the telegram with their byte pairs reversed;
        // for example, "11223344" there gives "44332211".
        const std::string address = f[1].substr(14, 2) + f[1].substr(12, 2) + f[1].substr(10, 2) + f[1].substr(8, 2);
        // The third column is optional, and when it is present it is passed as the key for that
        // address.
        const std::string key = f[2].empty() ? "" : " --key " + address + "=" + f[2];
        // "0046" is appended as the status and signal bytes the radio module forwards, the same
        // bytes the converter's raw readout ends with.
        const CliRun r = runCli("decode --wireless --module telit" + key + " " + f[1] + "0046");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        records[address] = Json::parse(r.out)["records"];
    }
    pugi::xml_document topics, network;
    topics.load_file((project / "MQTT_Set_Topic.xml").c_str());
    network.load_file((project / "M_Bus.xml").c_str());
    std::vector<std::string> topicTexts;
    // Topic rows are kept in file order, because each variable's Topic attribute is an index into
    // them; at() throws on an index out of range.
    for (auto row : topics.document_element().child("MQTT_Publish").children()) topicTexts.push_back(row.attribute("Topic").value());
    std::map<std::string, std::vector<std::string>> out;
    for (auto node : network.document_element().children("Nodo")) {
        // Wired nodes are keyed by ID_Primary. Radio nodes take wMBus_Add parsed with base 0 (so a
        // 0x prefix reads as hex) and printed as eight upper-case hex digits.
        const bool wired = std::string(node.attribute("MBus_Type").value()) == "1";
        const std::string meter = wired ? node.attribute("ID_Primary").value() : [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%08llX", std::strtoull(node.attribute("wMBus_Add").value(), nullptr, 0));
            return std::string(b);
        }();
        for (auto v : node.children("Variabile")) {
            if (std::string(v.attribute("Enable").value()) != "1") continue;
            const Json& recs = records[meter];
            // Position counts from 1, so position 1 is recs[0]. A position beyond the readout
            // fails the expectation and is skipped.
            const std::size_t position = v.attribute("Position").as_uint();
            const std::string topic = topicTexts.at(v.attribute("Topic").as_uint());
            EXPECT_LE(position, recs.size()) << meter;
            if (position > recs.size()) continue;
            // Values are gathered per topic in node and variable order, the order in which the
            // test compares them with what arrived.
            out[topic].push_back(recs[position - 1]["ValueStr"].get<std::string>());
        }
    }
    return out;
}

TEST(TwinBroker, AnUpdatedConverterPublishesEveryVariableWithTheValueDecodeGives) {
    Building b;
    TestBroker broker({});
    ASSERT_TRUE(broker.running());
    // Subscribing before the converter starts means none of the 56 publications of its single
    // cycle can arrive first.
    Subscriber sub(broker.port(), 56, 60);
    ASSERT_TRUE(sub.subscribed()) << sub.log();
    // The boot loader on the converter's own ports, at a loopback address of this test's own.
    SimProgram converter(broker.port(), {"--address", "127.0.0.27", "--boot", "--cycles", "1"});
    // The boot loader must be listening before the update is sent to its address.
    ASSERT_TRUE(converter.waitListening()) << converter.errors();
    const CliRun update = runCli("update '" + b.project.string() + "' --ip 127.0.0.27 --option 2");
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    // One cycle, so the converter ends by itself with exit code 0 once it has published.
    EXPECT_EQ(converter.waitExit(std::chrono::seconds(60)), 0) << converter.errors();

    const auto messages = sub.messages();
    ASSERT_EQ(messages.size(), 56u) << sub.log() << converter.errors();
    std::map<std::string, std::vector<std::string>> arrived;
    for (const auto& [topic, payload] : messages) {
        // The topic's keyword is the meter's secondary address or radio address.
        const std::string meter = topic.substr(topic.rfind('/') + 1);
        EXPECT_NE(payload.find("\"meter\":\"" + meter + "\""), std::string::npos) << payload;
        // Swapping the last level back to "$SECONDARY$" rebuilds the project's topic text, the key
        // decodedValues uses; for example, "building/flat-1-heat/10380010" becomes
        // "building/flat-1-heat/$SECONDARY$".
        arrived[topic.substr(0, topic.rfind('/') + 1) + "$SECONDARY$"].push_back(valueOf(payload));
    }
    EXPECT_EQ(arrived, decodedValues(b.project));

    // The status file is read after the program has exited, so it holds the final counts.
    const Json status = readJson(converter.status());
    EXPECT_EQ(status["connection"], "connected") << status.dump(2);
    EXPECT_EQ(status["published"], 56);
    EXPECT_EQ(status["problems"], Json::array());
}

// The project with TLS: the CA, the client certificate and its encrypted key
// in its "Certificates" folder, as the parameter window keeps them.
void useTls(const Building& b, const TestCertificates& certs, const std::string& ca, const std::string& keyPassword) {
    // Both CA files are always copied, so that a case can choose the CA it trusts through the ca
    // argument; copies overwrite any earlier ones.
    std::filesystem::create_directories(b.project / "Certificates");
    for (const char* f : {"ca.crt", "other-ca.crt", "client.crt", "client.key"})
        std::filesystem::copy_file(certs / f, b.project / "Certificates" / f,
                                   std::filesystem::copy_options::overwrite_existing);
    for (const auto& [element, value] : std::map<std::string, std::string>{
             {"TLS_Enable", "1"},
             {"TLS_En_Server_Auth", "1"},
             {"TLS_Client_CA_Certificate", ca},
             {"TLS_En_Client_Auth", "1"},
             {"TLS_Client_Auth_Certificate", "client.crt"},
             {"TLS_Client_Auth_Key", "client.key"},
             {"TLS_Client_Auth_Key_Password", keyPassword}})
        b.parGen(element.c_str(), value);
}

TEST(TwinBroker, TlsWithTheProjectsCertificatesAndWhatRefusesIt) {
    // made is false when the certificates could not be created.
    const TestCertificates certs(kBrokerName);
    ASSERT_TRUE(certs.made);
    TestBroker broker({{}, &certs});
    ASSERT_TRUE(broker.running());
    const std::string subscriberTls = "--cafile '" + (certs / "ca.crt").string() + "' --cert '" +
                                      (certs / "sub.crt").string() + "' --key '" + (certs / "sub.key").string() +
                                      "' --insecure";
    const std::string resolve = " --resolve " + kBrokerName + "=127.0.0.1:" + std::to_string(broker.port());
    {
        // Accepted: the converter publishes, watch sees it through the project's own TLS material.
        Building b;
        useTls(b, certs, "ca.crt", certs.keyPassword);
        // The project is compiled before the simulator is pointed at it with --image.
        ASSERT_EQ(runCli("compile '" + b.project.string() + "'").exitCode, 0);
        Subscriber sub(broker.port(), 3, 30, subscriberTls);
        ASSERT_TRUE(sub.subscribed()) << sub.log();
        // No --cycles, so it runs until the end of this block. At a time scale of 0.0001 the 900 s
        // timers elapse after 0.09 s, so it keeps publishing while watch and the subscriber wait.
        SimProgram running(broker.port(), {"--image", b.project.string(), "--time-scale", "0.0001"});
        const CliRun watch = runCli("watch '" + b.project.string() + "'" + resolve + " --count 3 --seconds 30");
        EXPECT_EQ(watch.exitCode, 0) << watch.err;
        std::istringstream lines(watch.out);
        int known = 0;
        for (std::string line; std::getline(lines, line);) {
            const Json m = Json::parse(line);
            EXPECT_EQ(m["qos"], 1);
            EXPECT_TRUE(m["topic"].get<std::string>().starts_with("building/")) << line;
            // The bool adds 0 or 1: a message counts when watch tied it to a project node that has
            // a description.
            known += m["known"] == true && !m["node"]["description"].get<std::string>().empty();
        }
        EXPECT_EQ(known, 3) << watch.out;
        EXPECT_EQ(sub.messages().size(), 3u) << sub.log() << running.errors();
    }
    // A second broker presents expired.crt; both brokers outlive the loop that holds references to
    // them.
    TestBroker expired({{}, &certs, "expired.crt"});
    ASSERT_TRUE(expired.running());
    struct Case {
        const char* name;
        const TestBroker& broker;
        std::string ca, keyPassword, brokerName, reason;
    };
    for (const Case& c :
         {Case{"a CA that did not sign the broker's certificate", broker, "other-ca.crt", certs.keyPassword, kBrokerName,
               "the TLS handshake failed: the broker's certificate is not signed by a trusted CA (unknown CA)"},
          Case{"a wrong key password", broker, "ca.crt", "not-the-password", kBrokerName,
               "the client key cannot be decrypted: wrong key password"},
          Case{"a broker name the certificate does not carry", broker, "ca.crt", certs.keyPassword,
               "mqtt.building.example",
               "the TLS handshake failed: the broker's certificate is not made out to mqtt.building.example (name "
               "mismatch)"},
          Case{"a broker certificate that expired", expired, "ca.crt", certs.keyPassword, kBrokerName,
               "the TLS handshake failed: the broker's certificate has expired"}}) {
        SCOPED_TRACE(c.name);
        const std::string port = std::to_string(c.broker.port());
        Building b;
        useTls(b, certs, c.ca, c.keyPassword);
        // Only the name-mismatch case uses a name other than kBrokerName, and the --resolve below
        // maps whichever name is used to the case's broker.
        b.parGen("MQTT_Server_URL", c.brokerName);
        ASSERT_EQ(runCli("compile '" + b.project.string() + "'").exitCode, 0);
        SimProgram running(c.broker.port(), {"--image", b.project.string(), "--cycles", "1", "--resolve",
                                             c.brokerName + "=127.0.0.1:" + port});
        // A failed connection does not make the simulator fail: it finishes its cycle, exits with
        // 0 and reports the failure in its status file.
        EXPECT_EQ(running.waitExit(std::chrono::seconds(30)), 0) << running.errors();
        const Json status = readJson(running.status());
        EXPECT_EQ(status["connection"], "failed") << status.dump(2);
        EXPECT_EQ(status["failure"]["kind"], "tls");
        EXPECT_TRUE(status["failure"]["reason"].get<std::string>().starts_with(c.reason)) << status["failure"]["reason"];
        EXPECT_EQ(status["published"], 0);
        EXPECT_GT(status["not_published"].get<int>(), 0);
        EXPECT_NE(running.errors().find("MQTT: " + c.reason), std::string::npos) << running.errors();

        // watch fails with exit code 2 and reports the same reason on standard error.
        const CliRun watch =
            runCli("watch '" + b.project.string() + "' --resolve " + c.brokerName + "=127.0.0.1:" + port + " --seconds 5");
        EXPECT_EQ(watch.exitCode, 2);
        EXPECT_NE(watch.err.find(c.reason), std::string::npos) << watch.err;
    }
}

TEST(TwinBroker, PasswordsAndAMissingMeter) {
    // The broker accepts only these two user and password pairs.
    TestBroker broker({{{"converter", "right-password"}, {"reader", "reader-password"}}});
    ASSERT_TRUE(broker.running());
    {
        // Refused: the converter and watch say so; nothing is published.
        Building b;
        b.parGen("MQTT_Username", "converter");
        b.parGen("MQTT_Password", "wrong-password");
        ASSERT_EQ(runCli("compile '" + b.project.string() + "'").exitCode, 0);
        SimProgram running(broker.port(), {"--image", b.project.string(), "--cycles", "1"});
        EXPECT_EQ(running.waitExit(std::chrono::seconds(30)), 0) << running.errors();
        const Json status = readJson(running.status());
        EXPECT_EQ(status["failure"]["kind"], "refused") << status.dump(2);
        // The exact refusal text from the broker is passed through as the reason.
        EXPECT_EQ(status["failure"]["reason"], "the broker refused the connection: Connection Refused: not authorised.");
        EXPECT_EQ(status["published"], 0);
        const CliRun watch = runCli("watch '" + b.project.string() + "' --resolve " + kBrokerName + "=127.0.0.1:" +
                                    std::to_string(broker.port()) + " --seconds 5");
        EXPECT_EQ(watch.exitCode, 2);
        EXPECT_NE(watch.err.find("not authorised"), std::string::npos) << watch.err;
    }
    // Accepted, with the heat meter of flat 1 gone from the bus: its topic
    // carries the node state of a missing meter.
    Building b;
    b.parGen("MQTT_Username", "converter");
    b.parGen("MQTT_Password", "right-password");
    // 222 is the node state text expected in the missing meter's payload below.
    b.parGen("Meter_NS_Error_Code", "222");
    b.editXml("MQTT_Set_Topic.xml", [](pugi::xml_node root) {
        root.child("MQTT_Publish").first_child().attribute("Template").set_value("state $NODE_STATE$");
    });
    ASSERT_EQ(runCli("compile '" + b.project.string() + "'").exitCode, 0);
    std::ifstream in(kExample / "scenario.json");
    Json scenarioJson = Json::parse(in);
    // Removes the scenario's first slave, flat 1's heat meter, so primary address 1 never answers.
    scenarioJson["slaves"].erase(0);
    b.dir.write("without-flat-1.json", scenarioJson.dump());
    Subscriber sub(broker.port(), 56, 30, "-u reader -P reader-password");
    ASSERT_TRUE(sub.subscribed()) << sub.log();
    SimProgram running(broker.port(), {"--image", b.project.string(), "--cycles", "1"}, b.dir / "without-flat-1.json");
    EXPECT_EQ(running.waitExit(std::chrono::seconds(30)), 0) << running.errors();
    const auto messages = sub.messages();
    // The count stays 56, so the missing meter's topic rows still publish.
    ASSERT_EQ(messages.size(), 56u) << sub.log() << running.errors();
    // Never read: the topic has no address to put in, the payload the node state.
    EXPECT_EQ(messages[0], std::make_pair(std::string("building/flat-1-heat/"), std::string("state 222")));
    const Json status = readJson(running.status());
    EXPECT_EQ(status["connection"], "connected");
    ASSERT_EQ(status["problems"].size(), 1u) << status.dump(2);
    EXPECT_EQ(status["problems"][0]["kind"], "no-answer");
    EXPECT_NE(running.errors().find("wired node 1 (primary address 1) does not answer"), std::string::npos);
}

// A retained message is there when watch subscribes: one on a project's
// topic whose address is no meter of the project, one of a known meter.
TEST(TwinBroker, WatchSaysWhichMessagesBelongToTheProject) {
    TestBroker broker({});
    ASSERT_TRUE(broker.running());
    // -r makes the broker keep both messages, so watch receives them when it subscribes later.
    const std::string pub = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.port()) + " -r -q 1 ";
    ASSERT_EQ(std::system((pub + "-t building/flat-1-heat/99999999 -m stray").c_str()), 0);
    ASSERT_EQ(std::system((pub + "-t building/flat-5-water/22332233 -m '{\"value\":1}'").c_str()), 0);
    const Building b;
    const CliRun watch = runCli("watch '" + b.project.string() + "' --resolve " + kBrokerName + "=127.0.0.1:" +
                                std::to_string(broker.port()) + " --count 2 --seconds 20");
    ASSERT_EQ(watch.exitCode, 0) << watch.err;
    std::map<std::string, Json> byTopic;
    std::istringstream lines(watch.out);
    for (std::string line; std::getline(lines, line);) {
        Json m = Json::parse(line);
        byTopic[m["topic"].get<std::string>()] = m;
    }
    ASSERT_EQ(byTopic.size(), 2u) << watch.out;
    const Json& stray = byTopic["building/flat-1-heat/99999999"];
    // The stray message's address matches no meter of the project, so it is not known and has no
    // node.
    EXPECT_EQ(stray["known"], false);
    EXPECT_TRUE(stray["node"].is_null());
    EXPECT_EQ(stray["payload"], "stray");
    EXPECT_EQ(stray["retained"], true);
    const Json& water = byTopic["building/flat-5-water/22332233"];
    EXPECT_EQ(water["known"], true);
    // For the known meter, watch also gives the matched topic row, the meter's description, bus
    // and address, and its variables.
    EXPECT_EQ(water["topic_row"], 14);
    EXPECT_EQ(water["node"]["description"], "Flat 5 water (radio)");
    EXPECT_EQ(water["node"]["bus"], "wireless");
    EXPECT_EQ(water["node"]["address"], "22332233");
    EXPECT_EQ(water["variables"].size(), 3u);
}

// In process, so that ThreadSanitizer sees the runtime's and the client's threads.
TEST(TwinBroker, ANewConfigurationReplacesTheRunningOne) {
    TestBroker broker({});
    ASSERT_TRUE(broker.running());
    // Each call makes a new example project whose topic rows all use the given template, and
    // returns its image.
    auto withTemplate = [](const std::string& text) {
        Building b;
        b.editXml("MQTT_Set_Topic.xml", [&](pugi::xml_node root) {
            for (pugi::xml_node row : root.child("MQTT_Publish").children())
                row.attribute("Template").set_value(text.c_str());
        });
        return b.image();
    };
    // say is called from the runtime's threads, so the list is guarded until the test reads it at
    // the end.
    std::mutex mutex;
    std::vector<std::string> said;
    sim::TwinOptions options;
    options.timeScale = 0.0001;
    options.resolve[kBrokerName] = "127.0.0.1:" + std::to_string(broker.port());
    options.say = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        said.push_back(line);
    };
    sim::TwinRuntime runtime(options);
    runtime.start(withTemplate("first $VALUE$"), scenario(), telegrams(), scan::rmTelit);
    bool published = false;
    // Polls the status for up to 500 × 20 ms, 10 s, until something has been published; parsing
    // without exceptions tolerates a status that is not ready yet.
    for (int i = 0; i < 500 && !published; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Json status = Json::parse(runtime.statusJson(), nullptr, false);
        published = status.is_object() && status.value("published", 0) > 0;
    }
    ASSERT_TRUE(published) << runtime.statusJson();
    // The subscriber only subscribes after this second start returns, and all 20 of its payloads
    // must begin with "second ", so nothing from the first configuration may be published after
    // this start returns.
    runtime.start(withTemplate("second $VALUE$"), scenario(), telegrams(), scan::rmTelit);
    Subscriber sub(broker.port(), 20, 20);
    ASSERT_TRUE(sub.subscribed()) << sub.log();
    const auto messages = sub.messages();
    // Stopped only after messages() has returned, which waits for all 20 messages or the 20 s
    // limit.
    runtime.stop();
    ASSERT_EQ(messages.size(), 20u) << sub.log();
    for (const auto& [topic, payload] : messages) EXPECT_TRUE(payload.starts_with("second ")) << payload;
    std::lock_guard lock(mutex);
    // One "running the flashed configuration" line for each of the two starts.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) { return l.starts_with("running the flashed configuration"); }),
              2);
}

TEST(TwinBroker, AConverterThatVanishesLeavesItsLastWill) {
    TestBroker broker({});
    ASSERT_TRUE(broker.running());
    Building b;
    for (const auto& [element, value] : std::map<std::string, std::string>{{"MQTT_WillFlag", "1"},
                                                                          {"MQTT_Will_Topic_Name", "building/converter"},
                                                                          {"MQTT_Will_Message", "offline"},
                                                                          {"MQTT_Will_QoS", "1"},
                                                                          {"MQTT_Will_Retained", "1"}})
        b.parGen(element.c_str(), value);
    ASSERT_EQ(runCli("compile '" + b.project.string() + "'").exitCode, 0);
    // No --cycles, so it keeps running until it is killed below.
    SimProgram running(broker.port(), {"--image", b.project.string()});
    bool connected = false;
    // Up to 10 s for the status file to report a connection; until the file exists, readJson gives
    // a value that is not an object.
    for (int i = 0; i < 500 && !connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Json status = readJson(running.status()); // none before the first connection attempt
        connected = status.is_object() && status.value("connection", "") == "connected";
    }
    ASSERT_TRUE(connected) << running.errors();
    running.end(SIGKILL); // no DISCONNECT: the broker sends the will, and keeps it
    // The will was sent with the retained flag, which is why a subscriber that arrives after the
    // kill still receives it.
    Subscriber sub(broker.port(), 1, 20, "", "building/converter");
    ASSERT_TRUE(sub.subscribed()) << sub.log();
    const auto messages = sub.messages();
    ASSERT_EQ(messages.size(), 1u) << sub.log();
    EXPECT_EQ(messages[0], std::make_pair(std::string("building/converter"), std::string("offline")));
}

} // namespace
} // namespace tessarel::test
