/*
 * Turns an MQTT record into the options the client connects with. A --resolve pair can send the
 * broker's host name to another address, and optionally another port.
 */
#include "mqtt/BrokerOptions.h"

#include "shell/IntegerText.h"

namespace tessarel::mqtt {

std::string Broker_Host(const std::string& text) {
    std::string host = text;
    if (const auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    if (const auto path = host.find('/'); path != std::string::npos) host.erase(path);
    return host;
}

std::optional<std::pair<std::string, std::string>> Parse_Resolve(const std::string& text) {
    const auto eq = text.find('=');
    // The text is split at the first "=", so "a=b=c" gives "a" and "b=c", while "=b", "a=" and
    // "ab" give nullopt.
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return std::nullopt;
    return std::pair(text.substr(0, eq), text.substr(eq + 1));
}

platform::MqttOptions Broker_Options(const image::TMQTT& r, const std::map<std::string, std::string>& resolve) {
    platform::MqttOptions o;
    o.host = Broker_Host(r.Broker.text);
    o.port = r.Port;
    // The lookup uses the host left by Broker_Host, not the raw broker text.
    if (const auto to = resolve.find(o.host); to != resolve.end()) {
        o.address = to->second;
        // "ADDRESS:PORT" also moves the port (a broker of a test on a free port).
        if (const auto colon = o.address.rfind(':'); colon != std::string::npos) {
            const auto port = shell::parseInteger(std::string_view(o.address).substr(colon + 1));
            if (port && *port > 0 && *port <= 65535) {
                o.port = static_cast<std::uint16_t>(*port);
                o.address.erase(colon);
            }
        }
    }
    o.clientId = r.Client_ID.text;
    o.keepAliveSeconds = r.Keep_Alive;
    o.cleanSession = r.Clean_Session != 0;
    if (r.Will_Flag != 0)
        o.will = platform::MqttMessage{r.Will_Topic.text, r.Will_Message.text, r.Will_QoS, r.Will_Retained != 0};
    // A password is passed only together with a non-empty user name.
    if (!r.Username.text.empty()) {
        o.username = r.Username.text;
        if (!r.Password.text.empty()) o.password = r.Password.text;
    }
    o.tls.enabled = r.TLS_Enable != 0;
    o.tls.verifyBroker = r.TLS_Server_Auth != 0;
    // Both certificates go into one trusted bundle, joined by a newline, even when either is
    // empty.
    o.tls.trustedPem = r.CA_Certificate.text + "\n" + r.Server_Certificate.text;
    if (r.TLS_Client_Auth != 0) {
        o.tls.certificatePem = r.Client_Certificate.text;
        o.tls.keyPem = r.Client_Key.text;
        o.tls.keyPassword = r.Client_Key_Password.text;
    }
    return o;
}

} // namespace tessarel::mqtt
