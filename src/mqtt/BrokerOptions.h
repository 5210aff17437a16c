#pragma once
// The connection a configuration asks for: the broker, the client's
// identity, the last will, the credentials and the TLS material of the MQTT
// record, as the MQTT client takes them.
#include "image/MqttBlock.h"
#include "platform/Mqtt.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tessarel::mqtt {

// The broker's host name of a broker text: a leading "scheme://" and a
// trailing path are left out.
std::string Broker_Host(const std::string& brokerText);

// `resolve` maps host names to the addresses to connect to instead (the
// certificate is still checked against the name); "ADDRESS:PORT" also
// replaces the port.
// One "HOST=ADDRESS[:PORT]" of the command lines' --resolve; nullopt when
// either side is missing.
std::optional<std::pair<std::string, std::string>> Parse_Resolve(const std::string& text);

platform::MqttOptions Broker_Options(const image::TMQTT& record, const std::map<std::string, std::string>& resolve = {});

} // namespace tessarel::mqtt
