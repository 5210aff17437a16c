/*
 * Runs the converter's own cycle against a simulated bus and a fixed set of radio telegrams,
 * following the configuration image it owns. The constructor frames each telegram once, then
 * builds one NodeState per wired and wireless node with pointers into image_ and a meter table
 * kept index-aligned with wireless_. Each Cycle polls every wired node, then passes the datagrams
 * through the wireless receiver. Both paths funnel into evaluate, which fills each variable's
 * keyword values from the matching record, and publishDue then turns those values into
 * Publications. problems_ is cleared at the start of every cycle and gathers every problem found
 * during it.
 */
#include "sim/ConverterTwin.h"

#include "mbus/Network.h"
#include "scan/HexText.h"
#include "scan/ScanExport.h"
#include "scan/ScanFrames.h"
#include "scan/TelegramLayers.h"
#include "sim/RadioSim.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tessarel::sim {
namespace {

using mqtt::TKeyword;
// A variable whose index_mqtt holds this value has no topic and is skipped in publishDue without a
// problem.
constexpr std::uint16_t kNoTopic = 0xFFFF;
// Bits of a publish topic's Options; a topic with neither bit set is reported as never-published.
constexpr std::uint32_t kOnChange = 1, kOnTimer = 4;
constexpr std::uint8_t kSignal[] = {0x46, 0xB0}; // a typical level of each module
constexpr std::size_t kLongFrameCi = 6;            // 68 L L 68 C A CI

// Two uppercase hex digits of the low byte only, e.g. 0x13C gives "3C".
std::string hex2(unsigned v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
    return b;
}

// "$0B $3C " as the decoder writes bytes → "0B3C".
std::string bareHex(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '$' && c != ' ') out.push_back(c);
    return out;
}

// UTC text to whole seconds with a trailing Z; to_time_t drops any fraction of a second.
std::string isoTime(std::chrono::system_clock::time_point t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return b;
}

// Zero-padded to at least eight decimal digits, e.g. 1234 gives "00001234".
std::string eightDigits(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08u", v);
    return b;
}

// Access number and status of a transport header; nullopt without one.
struct Header {
    std::uint8_t access = 0, status = 0;
};
// Yields nothing when the layer is absent (at is zero), cut short, or carries no header.
std::optional<Header> transportHeader(const scan::TTransportLayer& tpl) {
    if (tpl.at == 0 || !tpl.complete || tpl.header == scan::TTplHeader::None) return std::nullopt;
    return Header{tpl.access, tpl.status};
}

// Every configured field must match. The ASCII unit text is compared only for the VIF-in-ASCII
// type, and the dimension is compared by index on both sides.
bool sameType(const scan::TVariable_MBus& r, const image::TMBus_Variabile& v) {
    return r.type_data == v.Type_Of_Data && r.function_fild == v.Function_Field &&
           scan::Dim_Of_Data_Field(r.dimension) == image::Dimension_Index(v.Data_Field) && r.device == v.Unita &&
           static_cast<std::uint32_t>(r.storage_number) == v.Storage_Num && r.tarif == v.Tarif &&
           r.Type_Data_Vife == v.VIFE && (v.Type_Of_Data != image::kVifInAsciiType || r.VIF_ASCII == v.VIF_ASCII);
}

// Text for the no-record problem. The type and data-field names are added only when their index
// lies inside the list; otherwise the data field shows as its raw number.
std::string typeText(const image::TMBus_Variabile& v) {
    const auto types = mbus::typeList();
    const auto dims = mbus::dimensionList();
    const std::size_t dim = image::Dimension_Index(v.Data_Field);
    std::string s = "type " + std::to_string(v.Type_Of_Data);
    if (v.Type_Of_Data < types.size()) s += " \"" + std::string(types[v.Type_Of_Data]) + "\"";
    s += ", function " + std::to_string(v.Function_Field) + ", data field " +
         (dim < dims.size() ? std::string(dims[dim]) : std::to_string(v.Data_Field)) + ", unit " +
         std::to_string(v.Unita) + ", storage " + std::to_string(v.Storage_Num) + ", tariff " +
         std::to_string(v.Tarif) + ", VIFE " + std::to_string(v.VIFE);
    if (v.Type_Of_Data == image::kVifInAsciiType) s += ", unit text \"" + v.VIF_ASCII + "\"";
    return s;
}

} // namespace

std::string Variable_Value(const scan::TVariable_MBus& r, const image::TMBus_Variabile& v) {
    // BCD data the variable does not convert: the bytes as a binary number.
    if (r.Is_BCD && !v.BCDtoINT) {
        // Up to the first 16 hex digits (eight bytes) are read. The byte at text offset i is
        // shifted by 4*i bits, so the first byte is least significant: "3412" gives 0x34 + 0x12<<8
        // = 4660. A pair that does not parse counts as zero.
        std::uint64_t raw = 0;
        const std::string hex = r.totdati.str();
        for (std::size_t i = 0; i + 1 < hex.size() && i < 16; i += 2) {
            unsigned byte = 0;
            std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
            raw |= std::uint64_t{byte} << (4 * i);
        }
        return std::to_string(raw);
    }
    std::string value = r.ValueStr.str();
    // Post_Ope 0 or above 12 leaves the text unchanged.
    if (v.Post_Ope == 0 || v.Post_Ope > 12) return value;
    double number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text must parse as a number; a partial parse keeps the original text.
    if (ec != std::errc() || end != value.data() + value.size()) return value; // a date or a text: kept
    // Codes 1 to 6 divide by 10^n and codes 7 to 12 multiply by 10^(n-6). For example, Post_Ope 2
    // turns "1234" into 12.34, and Post_Ope 8 multiplies it by 100.
    const int power = v.Post_Ope <= 6 ? -static_cast<int>(v.Post_Ope) : static_cast<int>(v.Post_Ope) - 6;
    return scan::Value_Text(static_cast<long double>(number) * std::pow(10.0L, power), '.');
}

const scan::TVariable_MBus* Find_Record(const scan::TVariableList& records, const image::TMBus_Variabile& v,
                                        bool byPosition, std::size_t& position) {
    if (byPosition) {
        // Positions are 1-based, so both 0 and anything past the last record give null, and
        // `position` is left untouched.
        if (v.Position < 1 || v.Position > records.size()) return nullptr;
        position = v.Position;
        return &records[v.Position - 1u];
    }
    // The first record matching by type wins, and `position` gets its 1-based index.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (sameType(records[i], v)) {
            position = i + 1;
            return &records[i];
        }
    }
    return nullptr;
}

// The image is moved into image_ before the node states take their pointers, so those pointers
// refer to the member copy; this is why copying is deleted.
ConverterTwin::ConverterTwin(image::ImageContent image, Scenario scenario, std::vector<Bytes> telegrams,
                             scan::TRadioModule module)
    : image_(std::move(image)), bus_(std::move(scenario), Faults{}), module_(module),
      decoder_(scan::TMBusMode::Wired), wallClock_([] { return std::chrono::system_clock::now(); }) {
    const RadioCore framing(module == scan::rmRadioCrafts ? RadioModule::RadioCrafts : RadioModule::Telit);
    // kSignal is indexed by the module test: entry 1 for RadioCrafts, entry 0 for Telit.
    for (const Bytes& t : telegrams) datagrams_.push_back(framing.frame(t, kSignal[module == scan::rmRadioCrafts]));
    const bool raw = image_.mbusSettings.rawMode;
    for (const auto& node : image_.network.Wired) {
        NodeState& n = wired_.emplace_back();
        n.node = &node;
        // Wired nodes are numbered from 1 in image order, because size() is taken after
        // emplace_back. A primary address shows only the low byte of ID.
        n.name = node.ID_Type == 0 ? "wired node " + std::to_string(wired_.size()) + " (primary address " +
                                         std::to_string(node.ID & 0xFF) + ")"
                                   : "wired node " + std::to_string(wired_.size()) + " (secondary address " +
                                         eightDigits(node.ID) + ")";
        // In raw mode each node has a single variable slot that receives the whole readout as hex.
        n.variables.resize(raw ? 1 : node.Variabili.size());
    }
    for (std::size_t i = 0; i < image_.network.Wireless.size(); ++i) {
        NodeState& n = wireless_.emplace_back();
        n.wireless = true;
        n.node = &image_.network.Wireless[i];
        // The name uses the meter table's address at the same index when it exists, otherwise the
        // node's ID.
        const std::uint32_t address = i < image_.network.Meters.size() ? image_.network.Meters[i].Add : n.node->ID;
        n.name = "wireless meter " + mqtt::Radio_Address_Text(address);
        n.variables.resize(raw ? 1 : n.node->Variabili.size());
        // The meter table: identity and key of each wireless node, in node order.
        scan::TSlave_wMBus& m = meters_.emplace_back();
        // An entry is appended even without a matching meter in the image and left default, so
        // meters_[i] always belongs to wireless_[i].
        if (i < image_.network.Meters.size()) {
            const image::TWireless_Meter& t = image_.network.Meters[i];
            m.ALA_Manufacturer = t.ManID;
            m.ALA_Address = static_cast<std::int32_t>(t.Add);
            m.ALA_Version = t.Ver;
            m.ALA_DeviceType = t.DevType;
            m.Enable_Key = t.En_Key == 1;
            m.Key = t.Key;
        }
    }
}

// Sends one frame on the simulated bus; nullopt means no answer.
std::optional<Bytes> ConverterTwin::ask(const Bytes& frame) { return bus_.answerOnBus(frame); }

// Sequence per node: an optional SND_NKE, a selection by secondary address that must be
// acknowledged by a single-character ack, an optional application reset, then up to Cut_After
// REQ_UD2 frames.
void ConverterTwin::pollWired(std::size_t i) {
    NodeState& n = wired_[i];
    const image::TMBus_Nodo& node = *n.node;
    const bool secondary = node.ID_Type != 0;
    const std::uint8_t address = secondary ? scan::Address_Selected : static_cast<std::uint8_t>(node.ID & 0xFF);
    const std::uint8_t sndUd = scan::Snd_Ud_C(false, 0);
    // The SND_NKE reply is not checked.
    if (node.SND_NKE) ask(scan::Snd_Nke_Frame(address));
    bool reached = true;
    if (secondary) {
        scan::TSecondaryPattern digits{};
        const std::string id = eightDigits(node.ID);
        // Each digit of the eight-digit text becomes its numeric value; the offset id.size() - 8
        // takes the last eight digits if the text is longer.
        for (std::size_t d = 0; d < 8 && d < id.size(); ++d) digits[d] = id[id.size() - 8 + d] - '0';
        const auto ack = ask(scan::Select_Frame(sndUd, digits));
        reached = ack && scan::Is_Single_Ack(*ack);
    }
    if (reached && node.Reset_App)
        ask(scan::App_Reset_Frame(sndUd, address, node.Reset_App_Code == 255 ? -1 : node.Reset_App_Code));

    scan::TSlaveList slaves;
    std::string rawHex;
    std::optional<Header> header;
    // A Cut_After of 0 means a single frame.
    const int frames = node.Cut_After == 0 ? 1 : node.Cut_After;
    for (int k = 0; reached && k < frames; ++k) {
        const auto answer = ask(scan::Req_Ud2_Frame(scan::Req_Ud2_C(k, false, 0), address));
        // The loop stops on silence, on a frame that is not a long frame, or on a decode error. If
        // this happens before any slave is decoded, the node counts as not answering.
        if (!answer || !scan::Is_Long_Frame(*answer)) break;
        bool complete = true;
        // Passes -1 for the first frame and 0 once a slave exists.
        if (decoder_.Decode_Wired_Frame(slaves, slaves.empty() ? -1 : 0, *answer, complete) < 0) break;
        // The long frame's CI field opens its transport header.
        if (k == 0) header = transportHeader(scan::Transport_Layer(*answer, kLongFrameCi, false));
        if (!rawHex.empty()) rawHex += ' ';
        rawHex += scan::hexText(*answer);
        if (complete) break; // no record announced more
    }
    n.answered = !slaves.empty();
    // Without an answer the node state comes from the configured error state. evaluate then gets
    // no records, so earlier readings stay and only the address that was used is passed on.
    if (!n.answered) {
        n.nodeState = image_.mbusSettings.nodeStateError;
        problems_.push_back({"no-answer", n.name, "", n.name + " does not answer"});
        evaluate(n, nullptr, secondary ? "" : std::to_string(address), secondary ? eightDigits(node.ID) : "", "", "");
        return;
    }
    const scan::TSlave_MBus& s = slaves.front();
    // The node state is the transport header status, or 0 when the frame has none.
    n.nodeState = header ? header->status : 0;
    if (image_.mbusSettings.rawMode) n.variables[0].values[TKeyword::Value] = rawHex;
    // A secondary address has eight digits, leading zeros included.
    std::string secondaryText = s.Secondary_Addresss;
    // For example, "1234" becomes "00001234".
    if (secondaryText.size() < 8) secondaryText.insert(0, 8 - secondaryText.size(), '0');
    evaluate(n, &s.List_Var, std::to_string(s.Primary_Addresss), secondaryText,
             header ? std::to_string(header->access) : "", "");
}

void ConverterTwin::takeTelegrams() {
    // Per wireless node: the index of the datagram heard for it, and whether any datagram for it
    // was dropped.
    std::vector<std::optional<std::size_t>> heard(wireless_.size());
    std::vector<bool> undecrypted(wireless_.size());
    for (std::size_t d = 0; d < datagrams_.size(); ++d) {
        const scan::TTelegramResult r = receiver_.Receive(datagrams_[d], module_, meters_);
        if (!r.accepted || r.index < 0 || static_cast<std::size_t>(r.index) >= wireless_.size()) continue;
        const auto i = static_cast<std::size_t>(r.index);
        // If several datagrams reach one meter, the last accepted one is used.
        if (r.dropped) undecrypted[i] = true;
        else heard[i] = d;
    }
    // The module's trailing bytes are cut off before the telegram layers are parsed.
    const std::size_t after = scan::Radio_Module_Facts(module_).bytesAfterTelegram;
    for (std::size_t i = 0; i < wireless_.size(); ++i) {
        NodeState& n = wireless_[i];
        const scan::TSlave_wMBus& m = meters_[i];
        const std::string secondary = mqtt::Radio_Address_Text(static_cast<std::uint32_t>(m.ALA_Address));
        if (undecrypted[i])
            problems_.push_back({"not-decrypted", n.name, "",
                                 "the telegrams of " + n.name + " do not decrypt with the key of the meter table"});
        if (!heard[i]) {
            n.answered = false;
            n.nodeState = image_.mbusSettings.nodeStateError;
            // A meter already reported as not decrypted gets no extra no-answer problem.
            if (!undecrypted[i])
                problems_.push_back({"no-answer", n.name, "", "no telegram of " + n.name + " was received"});
            evaluate(n, nullptr, "", secondary, "", "");
            continue;
        }
        const Bytes& datagram = datagrams_[*heard[i]];
        const std::span<const std::uint8_t> telegram(datagram.data(), datagram.size() - after);
        const auto header = transportHeader(scan::Parse_Telegram_Layers(telegram).tpl);
        n.answered = true;
        n.nodeState = header ? header->status : 0;
        // A telegram can be heard and still be flagged as encrypted in the meter entry; that is
        // reported but its records are evaluated anyway.
        if (m.Cripted)
            problems_.push_back({"not-decrypted", n.name, "",
                                 "the telegrams of " + n.name + " are encrypted and the meter table holds no key for it"});
        if (image_.mbusSettings.rawMode) n.variables[0].values[TKeyword::Value] = scan::hexText(datagram);
        evaluate(n, &m.List_Var, "", secondary, header ? std::to_string(header->access) : "", std::to_string(m.RSSI));
    }
}

// records is null when the node did not answer; the address, access number and RSSI texts are
// written as given.
void ConverterTwin::evaluate(NodeState& n, const scan::TVariableList* records, const std::string& primary,
                             const std::string& secondary, const std::string& accessNumber, const std::string& rssi) {
    const std::string state = std::to_string(n.nodeState);
    const std::string time = isoTime(wallClock_());
    const bool raw = image_.mbusSettings.rawMode;
    for (std::size_t j = 0; j < n.variables.size(); ++j) {
        VariableState& vs = n.variables[j];
        auto& k = vs.values;
        // The node state is written to every variable, also without an answer, so that a change of
        // state can still be published.
        k[TKeyword::Node_State] = state;
        if (!records) {
            // No answer: the last reading stays, with the node state of a missing meter.
            if (!vs.read) {
                k[TKeyword::Primary] = primary;
                k[TKeyword::Secondary] = secondary;
            }
            continue;
        }
        k[TKeyword::Primary] = primary;
        k[TKeyword::Secondary] = secondary;
        k[TKeyword::Access_Number] = accessNumber;
        k[TKeyword::Rssi] = rssi;
        k[TKeyword::Time] = time;
        // In raw mode the caller has already stored the value, so the variable only needs to be
        // marked read.
        if (raw) {
            vs.read = true;
            continue;
        }
        const image::TMBus_Variabile& v = n.node->Variabili[j];
        std::size_t position = 0;
        // A Var_Type of 1 selects by position; any other value matches by type.
        const scan::TVariable_MBus* r = Find_Record(*records, v, n.node->Var_Type == 1, position);
        // The variable's read flag and earlier value stay as they were, while the address, access,
        // RSSI and time keywords above are already updated.
        if (!r) {
            const std::string why = n.node->Var_Type == 1
                                        ? "the readout has " + std::to_string(records->size()) +
                                              " records, none at position " + std::to_string(v.Position)
                                        : "no record of the readout is of " + typeText(v);
            problems_.push_back({"no-record", n.name, "variable " + std::to_string(j + 1),
                                 n.name + ", variable " + std::to_string(j + 1) + ": " + why});
            continue;
        }
        vs.read = true;
        k[TKeyword::Value] = Variable_Value(*r, v);
        k[TKeyword::Unit_Number1] = std::to_string(r->type_data);
        k[TKeyword::Unit1] = r->Desc_Type_Data.str();
        k[TKeyword::Unit_Number2] = std::to_string(r->Type_Data_Vife);
        const auto vifes = mbus::vifeList();
        // VIFE index 0, or one outside the list, gives an empty unit.
        k[TKeyword::Unit2] = r->Type_Data_Vife > 0 && static_cast<std::size_t>(r->Type_Data_Vife) < vifes.size()
                                 ? std::string(vifes[static_cast<std::size_t>(r->Type_Data_Vife)])
                                 : std::string();
        k[TKeyword::Vif] = hex2(r->VIF);
        // The decoder writes these fields as "$0B $3C ", which bareHex reduces to "0B3C".
        k[TKeyword::Vife] = bareHex(r->VIFE.str());
        k[TKeyword::Dif] = bareHex(r->DIF.str());
        k[TKeyword::Dife] = bareHex(r->DIFE.str());
        k[TKeyword::Data] = r->totdati.str();
        k[TKeyword::Position] = std::to_string(position);
    }
}

void ConverterTwin::publishDue(NodeState& n, std::size_t index, TwinClock::time_point now, double timeScale,
                               std::vector<Publication>& out) {
    const bool raw = image_.mbusSettings.rawMode;
    for (std::size_t j = 0; j < n.variables.size(); ++j) {
        VariableState& vs = n.variables[j];
        // An unread variable is skipped only while its node answers; once the node is silent, its
        // state can still be published.
        if (!vs.read && n.answered) continue; // nothing found to publish
        // Raw mode always uses the first topic.
        const std::uint16_t topic = raw ? 0 : n.node->Variabili[j].index_mqtt;
        if (topic == kNoTopic || (raw && image_.mqtt.Publish.empty())) continue;
        const std::string variable = raw ? "" : "variable " + std::to_string(j + 1);
        if (topic >= image_.mqtt.Publish.size()) {
            // Topic numbers in messages are 1-based.
            problems_.push_back({"no-topic", n.name, variable,
                                 n.name + (raw ? "" : ", " + variable) + ": publish topic " + std::to_string(topic + 1) +
                                     " does not exist (" + std::to_string(image_.mqtt.Publish.size()) + " topics)"});
            continue;
        }
        const image::TMQTT_Publish& p = image_.mqtt.Publish[topic];
        if ((p.Options & (kOnChange | kOnTimer)) == 0) {
            problems_.push_back({"never-published", n.name, variable,
                                 "publish topic " + std::to_string(topic + 1) + " (\"" + p.Topic.text +
                                     "\") is sent neither on change nor on a timer"});
            continue;
        }
        const std::string& value = vs.values[TKeyword::Value];
        // The optionals start empty, so the first evaluation always counts as a change.
        const bool changed = vs.lastValue != value || vs.lastState != n.nodeState;
        // Timer is in milliseconds and scaled by timeScale: a Timer of 60000 at scale 0.01 gives a
        // 600 ms period. With no earlier publication the timer is due at once.
        const auto period = std::chrono::duration_cast<TwinClock::duration>(
            std::chrono::duration<double, std::milli>(static_cast<double>(p.Timer) * timeScale));
        const bool timerDue = (p.Options & kOnTimer) && (!vs.lastTimer || now - *vs.lastTimer >= period);
        if (!((p.Options & kOnChange) && changed) && !timerDue) continue;
        Publication& m = out.emplace_back();
        mqtt::Expand_Keywords(p.Topic.text, vs.values, m.topic);
        mqtt::Expand_Keywords(p.Output_Template.text, vs.values, m.payload);
        m.qos = static_cast<int>(p.QoS);
        m.retained = p.Retained != 0;
        m.wireless = n.wireless;
        m.node = index;
        m.variable = j;
        // Every publication resets both the change baseline and the timer, so a publication on
        // change also restarts the period.
        vs.lastValue = value;
        vs.lastState = n.nodeState;
        vs.lastTimer = now;
    }
}

void ConverterTwin::Cycle(TwinClock::time_point now, double timeScale, std::vector<Publication>& out) {
    // Clearing first makes Problems() report only this cycle.
    problems_.clear();
    // Wired polling and telegram intake must both run before publishing, because publishDue reads
    // the values that evaluate stores.
    for (std::size_t i = 0; i < wired_.size(); ++i) pollWired(i);
    if (!wireless_.empty()) takeTelegrams();
    for (std::size_t i = 0; i < wired_.size(); ++i) publishDue(wired_[i], i, now, timeScale, out);
    for (std::size_t i = 0; i < wireless_.size(); ++i) publishDue(wireless_[i], i, now, timeScale, out);
    ++cycles_;
}

} // namespace tessarel::sim
