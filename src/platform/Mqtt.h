#pragma once
// An MQTT client (MQTT 3.1.1) on the system's client library, loaded at the
// first connection: the simulated converter publishes with it and
// `tessarel-cli watch` subscribes with it. TLS is set up here from the
// certificate texts themselves (nothing is written to disk), and the
// broker's certificate is checked against the broker's name even when the
// connection goes to another address (a name mapped to a loopback address).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::platform {

// A message as it crosses the broker: published, received, or left as the
// client's last will.
struct MqttMessage {
    std::string topic;
    std::string payload;
    int qos = 0;
    bool retained = false;
};

struct MqttTls {
    bool enabled = false;
    // Check the broker's certificate against `trustedPem` and its name
    // against MqttOptions::host; when false the certificate is not checked.
    bool verifyBroker = true;
    std::string trustedPem; // certificates the broker's chain must end in (PEM, one or more)
    // Client authentication: certificate and key (PEM), the key's password.
    std::string certificatePem;
    std::string keyPem;
    std::string keyPassword;
};

struct MqttOptions {
    std::string host;    // the broker's name, as configured
    std::string address; // where to connect; empty: `host`
    std::uint16_t port = 1883;
    std::string clientId;
    int keepAliveSeconds = 60; // 0: none; 1 to 4 are taken as 5, the least the client library allows
    bool cleanSession = true;
    std::optional<MqttMessage> will; // sent by the broker when the client vanishes
    std::optional<std::string> username;
    std::optional<std::string> password;
    MqttTls tls;
};

enum class MqttFailure {
    None,
    Library,     // the client library cannot be loaded or refused an option
    Unreachable, // no connection to the broker
    Tls,         // the TLS set-up or handshake failed
    Refused,     // the broker refused the connection (credentials, identifier)
    Lost,        // the connection was lost or not answered in time
};

struct MqttOutcome {
    MqttFailure failure = MqttFailure::None;
    std::string reason; // a sentence for the user; empty on success
    bool ok() const { return failure == MqttFailure::None; }
};

// Short name of a failure kind for messages and JSON ("unreachable", "tls", ...).
const char* mqttFailureName(MqttFailure failure);

class MqttClient {
public:
    MqttClient();
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Connects and waits for the broker's answer, at most `timeout`. The
    // network thread runs from here on until disconnect().
    MqttOutcome connect(const MqttOptions& options, std::chrono::milliseconds timeout);
    bool connected() const;
    // Why the connection ended, once it has; None while it stands.
    MqttOutcome lost() const;

    // Queues a message; false when not connected or refused by the library.
    bool publish(const std::string& topic, const std::string& payload, int qos, bool retained);
    // Waits until every message is written to the connection (QoS 0) or
    // acknowledged by the broker (QoS 1 and 2); false on a time-out or a lost connection.
    bool waitHandedOver(std::chrono::milliseconds timeout);
    // Subscribes and waits for the broker's acknowledgement.
    MqttOutcome subscribe(const std::vector<std::string>& filters, int qos, std::chrono::milliseconds timeout);
    // Called on the network thread for every message received.
    void onMessage(std::function<void(const MqttMessage&)> handler);

    void disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tessarel::platform
