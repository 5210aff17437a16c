/*
 * Builds, lays out, writes and reads back the MQTT block of the image: the broker, will, TLS and
 * time settings from ParGen.xml plus the publish topics of the topic file. Read_MQTT_Settings and
 * Read_MQTT_Topics fill a TMQTT record, and the second ends with Layout_MQTT_Block. That call
 * gives every text an offset in the string area and sets Publish_Offset and Length.
 * Serialise_MQTT_Block needs this layout and writes each pointer as base plus offset.
 * Read_MQTT_Block walks the same field tables back, checking markers, pointers and lengths through
 * BlockView; layout, writing and reading all share the tables kStringArea, kHeaderNumbers,
 * kPublishTexts and kPublishNumbers.
 */
#include "image/MqttBlock.h"

#include "image/CompileError.h"
#include "image/ImageBytes.h"
#include "image/ImageFields.h"
#include "image/UCompile.h"
#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/Text.h"
#include "shell/XmlDoc.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tessarel::image {

namespace fs = std::filesystem;

namespace {

// Keeps the low bits of a signed value, e.g. -1 as uint16 gives 65535 and 70000 gives 4464, so an
// out-of-range setting wraps instead of failing.
template <class T>
T low(std::int64_t v) {
    return static_cast<T>(static_cast<std::uint64_t>(v));
}

// Drops every CR and LF and joins the pieces, e.g. "a\r\nb" becomes "ab"; a text with neither is
// returned without entering the loop.
std::string withoutLineBreaks(const char* text) {
    const char* brk = std::strpbrk(text, "\r\n");
    if (!brk) return text;
    std::string out(text, brk);
    // Each pass appends the piece after one break, up to the next break or the end of the text.
    while (brk) {
        text = brk + 1;
        brk = std::strpbrk(text, "\r\n");
        out.append(text, brk ? brk : text + std::strlen(text));
    }
    return out;
}

// Attributes of a publish row, in the order the topic file writes them.
enum RowAttr : std::size_t {
    R_Topic,
    R_Retained,
    R_QoS,
    R_DataType,
    R_Dimension,
    R_Position,
    R_IPAddress,
    R_FormatHex,
    R_InputTemplate,
    R_Template,
    R_OnChange,
    R_OnCMD,
    R_OnTimer,
    R_Time,
    R_Mnemonic,
    kRowAttrCount
};
// Indexed by RowAttr, so the names must keep the enum's order and count of 15.
constexpr std::array<const char*, kRowAttrCount> kRowAttrNames{
    "Topic",         "Retained", "QoS",      "DataType", "Dimension", "Position", "IPAddress", "FormatHex",
    "InputTemplate", "Template", "OnChange", "OnCMD",    "OnTimer",   "Time",     "Mnemonic"};

// A null attribute counts as no; the match ignores letter case, so "y" also counts as yes.
bool isYes(const char* text) { return text && shell::equalsNoCase(text, "Y"); }

// How a text is reached from its field: a plain pointer (the empty text at
// 220), a plain pointer followed by the text's length, or an MQTT string
// (pointer, length, pointer; all zero when empty).
enum class TextKind : std::uint8_t { Plain, PlainWithLength, MqttString };

// A member pointer to a text, plus the field's offset in the record and its kind. The kind sets
// the field's width: 4 bytes for Plain, 8 with a length, 12 for an MQTT string.
template <class R>
struct TextField {
    TMQTT_Text R::*text;
    std::uint16_t offset;
    TextKind kind;
    const char* name; // in the reader's messages
};

constexpr auto Plain = TextKind::Plain;
constexpr auto WithLength = TextKind::PlainWithLength;
constexpr auto MqttString = TextKind::MqttString;

// The texts of the header in the order of the string area.
constexpr TextField<TMQTT> kStringArea[] = {
    {&TMQTT::Broker, 8, Plain, "the broker address"},
    {&TMQTT::Client_ID, 23, MqttString, "the client identifier"},
    {&TMQTT::Will_Topic, 47, MqttString, "the will topic"},
    {&TMQTT::Will_Message, 59, MqttString, "the will message"},
    {&TMQTT::Username, 73, MqttString, "the user name"},
    {&TMQTT::Password, 85, MqttString, "the password"},
    {&TMQTT::Server_Certificate, 129, WithLength, "the server certificate"},
    {&TMQTT::Client_Certificate, 141, WithLength, "the client certificate"},
    {&TMQTT::Client_Key, 149, WithLength, "the client key"},
    {&TMQTT::Client_Key_Password, 161, Plain, "the client key password"},
    {&TMQTT::Time_Server, 165, Plain, "the time server"},
    {&TMQTT::Connection_Topic, 174, MqttString, "the connection topic"},
    {&TMQTT::Connection_Message, 186, MqttString, "the connection message"},
    {&TMQTT::Answer_Topic, 200, MqttString, "the answer topic"},
    {&TMQTT::CA_Certificate, 212, WithLength, "the CA certificate"},
};

// Byte offsets of the header's numbers. writeNumbers and readNumbers share this table, so moving a
// field here moves it for both writing and reading.
constexpr NumberField<TMQTT> kHeaderNumbers[] = {
    numberAt<&TMQTT::Mode>(0),
    numberAt<&TMQTT::Send_Time>(4),
    numberAt<&TMQTT::Port>(12),
    numberAt<&TMQTT::Connect_Id>(14),
    numberAt<&TMQTT::Connect_Version>(18),
    numberAt<&TMQTT::Protocol_Level>(22),
    numberAt<&TMQTT::Keep_Alive>(35),
    numberAt<&TMQTT::Clean_Session>(37),
    numberAt<&TMQTT::Will_Flag>(38),
    numberAt<&TMQTT::Will_Id>(39),
    numberAt<&TMQTT::Will_Version>(43),
    numberAt<&TMQTT::Will_Retained>(71),
    numberAt<&TMQTT::Will_QoS>(72),
    numberAt<&TMQTT::TLS_Enable>(121),
    numberAt<&TMQTT::TLS_Server_Auth>(125),
    numberAt<&TMQTT::TLS_Client_Auth>(137),
    numberAt<&TMQTT::Time_Server_Poll>(169),
    numberAt<&TMQTT::Publish_On_Connection>(173),
    numberAt<&TMQTT::Connection_Retained>(198),
    numberAt<&TMQTT::Connection_QoS>(199),
};

// Fields of the header the compiler always writes the same way.
constexpr std::uint16_t kSubscribeCountAt = 97;
// The three subscribe-list pointers are all written as the block's base, because the count at 97
// is always zero.
constexpr std::uint16_t kSubscribePointersAt[] = {101, 105, 109}; // each the block's own address
constexpr std::uint16_t kPublishCountAt = 113;
constexpr std::uint16_t kPublishRecordsAt = 117;
constexpr std::uint16_t kKeyPasswordFlagAt = 157;

// A publish record's texts in the order they follow the records.
constexpr TextField<TMQTT_Publish> kPublishTexts[] = {
    {&TMQTT_Publish::Description, 0, Plain, "the description"},
    {&TMQTT_Publish::Topic, 4, MqttString, "the topic"},
    {&TMQTT_Publish::Input_Template, 21, Plain, "the input template"},
    {&TMQTT_Publish::Output_Template, 25, Plain, "the output template"},
};

// Bytes 29 to 40 (source address, position, length, data type) stay zero.
constexpr NumberField<TMQTT_Publish> kPublishNumbers[] = {
    numberAt<&TMQTT_Publish::Retained>(16),
    numberAt<&TMQTT_Publish::QoS>(17),
    numberAt<&TMQTT_Publish::Timer>(41),
    numberAt<&TMQTT_Publish::Options>(45),
};

// An empty MQTT string writes nothing and leaves the zeros that Serialise_MQTT_Block filled in. A
// Plain or length field always gets a pointer: for an empty text that is base plus
// kEmptyTextOffset, as Layout_MQTT_Block set it. The stored length is the byte count without the
// terminator.
template <class R>
void writeText(const TextField<R>& f, const R& record, std::uint32_t base, std::uint8_t* out) {
    const TMQTT_Text& t = record.*(f.text);
    std::uint8_t* at = out + f.offset;
    if (f.kind == MqttString) {
        if (t.text.empty()) return; // twelve zero bytes
        putLE(at, base + t.offset, 4);
        putLE(at + 4, t.text.size(), 4);
        putLE(at + 8, base + t.offset, 4);
        return;
    }
    putLE(at, base + t.offset, 4);
    if (f.kind == WithLength) putLE(at + 4, t.text.size(), 4);
}

// Reads the text of field `f` of the record at block offset `recordAt`;
// `what()` names the field in an error.
template <class R, class What>
void readText(const BlockView& block, const TextField<R>& f, std::uint64_t recordAt, const What& what, R& record) {
    // Reads the pointer, and for the longer kinds the length and second pointer, then checks them
    // in the order the writer sets them.
    TMQTT_Text& t = record.*(f.text);
    const std::uint64_t at = recordAt + f.offset;
    const std::uint8_t* field = block.bytes(at, f.kind == MqttString ? 12 : f.kind == WithLength ? 8 : 4, what);
    const std::uint32_t pointer = static_cast<std::uint32_t>(getLE(field, 4));
    if (f.kind == MqttString) {
        const std::uint32_t length = static_cast<std::uint32_t>(getLE(field + 4, 4));
        const std::uint32_t again = static_cast<std::uint32_t>(getLE(field + 8, 4));
        // Twelve zero bytes is the only form an empty MQTT string takes.
        if (pointer == 0 && length == 0 && again == 0) {
            t = {};
            return;
        }
        if (again != pointer)
            block.fail(at + 8, "the two pointers of " + what() + " differ (" + hexNumber(pointer, 8) + " and " +
                                   hexNumber(again, 8) + ")");
    }
    // offsetOf turns the converter address back into a block offset and reports a pointer outside
    // the block; block.text then reads the text found at that offset.
    t.offset = static_cast<std::uint32_t>(block.offsetOf(pointer, at, what));
    t.text = block.text(t.offset, [&] { return "the text of " + what(); });
    // For the kinds that carry a length, the stored length must match the text read. An MQTT
    // string with a pointer but length zero is rejected, because the writer stores empty strings
    // as all zeros.
    if (f.kind != Plain) {
        const std::uint32_t length = static_cast<std::uint32_t>(getLE(field + 4, 4));
        if (length != t.text.size())
            block.fail(at + 4, "the length of " + what() + " is " + std::to_string(length) + ", its text has " +
                                   std::to_string(t.text.size()) + " bytes");
        if (f.kind == MqttString && length == 0)
            block.fail(at, what() + " points at an empty text; an empty text is stored as twelve zero bytes");
    }
}

// Finds the file `name` in `folder`: exactly that name, else the one file
// whose name differs from it only in letter case.
std::optional<fs::path> findNoCase(const fs::path& folder, const std::string& name, bool wantFolder) {
    // Directory errors are not thrown: a failed scan keeps found as it was, so an unreadable or
    // missing folder gives no match.
    std::error_code ec;
    auto fits = [&](const fs::path& p) {
        std::error_code e;
        return wantFolder ? fs::is_directory(p, e) : fs::is_regular_file(p, e);
    };
    // An exact match wins even when other names differ from it only in letter case.
    if (fits(folder / name)) return folder / name;
    std::optional<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!shell::equalsNoCase(it->path().filename().string(), name) || !fits(it->path())) continue;
        if (found) return std::nullopt; // more than one: none is taken
        found = it->path();
    }
    return found;
}


} // namespace

// Returns the name unchanged when it is empty, contains a path separator, is "." or "..", or
// matches no single file in Certificates. Otherwise it returns that file's text with its line ends
// normalised.
std::string Certificate_Text(const std::string& name, const fs::path& projectFolder) {
    if (name.empty()) return {};
    // Only a bare file name of the "Certificates" folder is looked up.
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return name;
    auto folder = findNoCase(projectFolder, "Certificates", true);
    if (!folder) return name;
    auto file = findNoCase(*folder, name, false);
    if (!file) return name;

    const std::string where = "The certificate file \"Certificates/" + file->filename().string() + "\"";
    std::error_code ec;
    // The size is checked before reading, so an oversized file gets a clear message; the read
    // itself is given the same kBank2Capacity limit.
    const auto size = fs::file_size(*file, ec);
    if (!ec && size > kBank2Capacity)
        throw CompileError(where + " takes " + std::to_string(size) + " bytes, more than the whole image can hold (" +
                           std::to_string(kBank2Capacity) + " bytes).");
    const platform::FileRead read = platform::readRegularFile(*file, kBank2Capacity, projectFolder);
    if (!read.bytes) throw CompileError(where + " cannot be read" + (read.error.empty() ? "" : ": " + read.error) + ".");
    const std::optional<std::string>& bytes = read.bytes;
    std::string_view s = *bytes;
    // A UTF-8 byte order mark is removed before the checks and is not copied.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    if (s.find('\0') != std::string_view::npos) throw CompileError(where + " holds a NUL byte; it is not a text file.");
    if (!isUtf8(s)) throw CompileError(where + " is not UTF-8 text.");

    // Each line, ended by CR LF, CR or LF, is followed by CR LF.
    std::string out;
    // Leaves room for the text, some added CRs and the final CR LF; reserving only avoids
    // regrowth.
    out.reserve(s.size() + s.size() / 32 + 2);
    std::size_t i = 0;
    // E.g. "A\nB" becomes "A\r\nB\r\n": a last line without a break still gets CR LF, and CR LF
    // counts as one break, so "A\r\n" stays "A\r\n". An empty file gives an empty text.
    while (i < s.size()) {
        std::size_t j = s.find_first_of("\r\n", i);
        if (j == std::string_view::npos) j = s.size();
        out.append(s.substr(i, j - i));
        out += "\r\n";
        if (j < s.size()) j += (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ? 2 : 1;
        i = j;
    }
    return out;
}

void Reset_MQTT_Record(TMQTT& record) { record = TMQTT{}; }

// Without ParGen.xml the record is left as it was. Every text gets offset 0 here, and
// Layout_MQTT_Block sets the real offsets later.
void Read_MQTT_Settings(TMQTT& r, const ParGenReader& p, const fs::path& projectFolder) {
    if (!p.present()) return;
    // integerOr returns `missing` when the setting is absent. The defaults below are 10 for the
    // send time, 1883 for the port, 1000 for the poll time and 0 for the rest.
    auto number = [&](const char* name, std::int64_t missing) { return p.integerOr(name, missing); };
    auto text = [&](const char* name) { return TMQTT_Text{p.textOrEmpty(name), 0}; };
    auto certificate = [&](const char* name) { return TMQTT_Text{Certificate_Text(p.textOrEmpty(name), projectFolder), 0}; };

    // Bit 0x100 marks single subscribe, e.g. Working_Mode 2 with MQTT_Enable_Single_Subscribe at 1
    // gives 0x102.
    r.Mode = low<std::uint32_t>(number("Working_Mode", 0)) | (p.isOne("MQTT_Enable_Single_Subscribe") ? 0x100u : 0u);
    r.Send_Time = low<std::uint32_t>(number("MQTT_ASync_Send_Time", 10));
    r.Broker = text("MQTT_Server_URL");
    r.Port = low<std::uint16_t>(number("MQTT_Server_Port", 1883));
    r.Client_ID = text("MQTT_Client_ID");
    r.Keep_Alive = low<std::uint16_t>(number("MQTT_Keep_Alive", 0));
    r.Clean_Session = low<std::uint8_t>(number("MQTT_Clean_Session", 0));
    r.Will_Flag = low<std::uint8_t>(number("MQTT_WillFlag", 0));
    r.Will_Topic = text("MQTT_Will_Topic_Name");
    r.Will_Message = text("MQTT_Will_Message");
    r.Will_Retained = low<std::uint8_t>(number("MQTT_Will_Retained", 0));
    r.Will_QoS = low<std::uint8_t>(number("MQTT_Will_QoS", 0));
    r.Username = text("MQTT_Username");
    r.Password = text("MQTT_Password");
    r.TLS_Enable = low<std::uint32_t>(number("TLS_Enable", 0));
    r.TLS_Server_Auth = low<std::uint32_t>(number("TLS_En_Server_Auth", 0));
    r.Server_Certificate = certificate("TLS_Server_Auth_Certificate");
    r.TLS_Client_Auth = low<std::uint32_t>(number("TLS_En_Client_Auth", 0));
    r.Client_Certificate = certificate("TLS_Client_Auth_Certificate");
    r.Client_Key = certificate("TLS_Client_Auth_Key");
    r.Client_Key_Password = text("TLS_Client_Auth_Key_Password");
    r.Time_Server = text("NTP_Server_URL");
    r.Time_Server_Poll = low<std::uint32_t>(number("NTP_Poll_Time", 1000));
    r.Publish_On_Connection = low<std::uint8_t>(number("MQTT_PublishTopicConnection", 0));
    r.Connection_Topic = text("MQTT_Connection_Topic_Name");
    r.Connection_Message = text("MQTT_Connection_Message");
    r.Connection_Retained = low<std::uint8_t>(number("MQTT_Connection_Retained", 0));
    // These two are fixed values, not read from the file.
    r.Connection_QoS = 0;
    r.Answer_Topic = {};
    r.CA_Certificate = certificate("TLS_Client_CA_Certificate");
}

// Without the topic file no publish rows are kept, but the block is still laid out, so Length and
// all offsets are set on return either way.
void Read_MQTT_Topics(TMQTT& r, const ProjectXml& file) {
    r.Publish.clear();
    if (file.present) {
        pugi::xml_node publish = file.root.child("MQTT_Publish");
        if (!publish) throw CompileError(Missing_Element_Message(file.name, {}, "MQTT_Publish"));
        // The subscribe element must exist although its content is not read; the image carries no
        // subscribe topics.
        if (!file.root.child("MQTT_Subscribe"))
            throw CompileError(Missing_Element_Message(file.name, {}, "MQTT_Subscribe"));
        auto option = shell::childText(file.root.child("MQTT_Options"), "Option_Allow_CR_LF");
        // Only exactly "Y" counts here, with letter case, unlike isYes for the row flags.
        const bool keepLineBreaks = option && *option == "Y";

        // Counts all children, comments included, so this is only an upper bound on the element
        // rows.
        r.Publish.reserve(static_cast<std::size_t>(std::distance(publish.begin(), publish.end())));
        std::size_t rowNumber = 0;
        for (pugi::xml_node row = publish.first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element) continue;
            // Only element rows are numbered, starting at 1, for the error messages.
            ++rowNumber;
            const AttributeScan<kRowAttrCount> a(row, kRowAttrNames);
            auto required = [&](RowAttr which) {
                if (!a[which])
                    throw CompileError(Missing_Attribute_Message(file.name, "publish row " + std::to_string(rowNumber),
                                                                 kRowAttrNames[which]));
                return a[which];
            };
            TMQTT_Publish p;
            // Topics always lose their line breaks; templates keep theirs only when the option
            // allows it.
            p.Topic.text = withoutLineBreaks(required(R_Topic));
            p.Retained = isYes(required(R_Retained)) ? 1 : 0;
            const char* qos = required(R_QoS);
            auto qosValue = shell::parseInteger(qos);
            if (!qosValue)
                throw CompileError(Not_Integer_Message(file.name, "publish row " + std::to_string(rowNumber),
                                                       "the attribute \"QoS\"", qos));
            p.QoS = low<std::uint32_t>(*qosValue);
            const char* templ = a[R_Template];
            // A row without a Template publishes "$VALUE$".
            if (!templ) p.Output_Template.text = "$VALUE$";
            else if (keepLineBreaks) p.Output_Template.text = templ;
            else p.Output_Template.text = withoutLineBreaks(templ);
            // Options bits: 1 on change, 2 on command, 4 on timer.
            if (isYes(a[R_OnChange])) p.Options |= 1;
            if (isYes(a[R_OnCMD])) p.Options |= 2;
            if (isYes(a[R_OnTimer])) {
                p.Options |= 4;
                const char* time = a[R_Time];
                // Time is read only when OnTimer is set; a missing or non-numeric Time gives 0.
                p.Timer = time ? low<std::uint32_t>(shell::parseIntegerOr(shell::trim(time), 0)) : 0;
            }
            p.Description.text = required(R_Mnemonic);
            r.Publish.push_back(std::move(p));
        }
    }
    Layout_MQTT_Block(r);
}

// Texts are placed back to back from kStringAreaOffset in kStringArea order, each taking its size
// plus one zero byte. The publish records follow as one run, then each record's texts in
// kPublishTexts order. E.g. with the string area at S, a 10-byte broker address and every other
// header text empty, Publish_Offset is S + 11.
void Layout_MQTT_Block(TMQTT& r) {
    std::size_t at = kStringAreaOffset;
    auto place = [&](TMQTT_Text& t, bool plain) {
        if (t.text.empty()) {
            // Empty Plain and length texts all share the one empty text at kEmptyTextOffset; an
            // empty MQTT string gets 0 and is written as zeros.
            t.offset = plain ? kEmptyTextOffset : 0;
            return;
        }
        // Checked before each placement so the offset still fits its 32-bit field; the final check
        // below covers the last text and the records.
        if (at > kBank2Capacity)
            throw CompileError("The project exceeds a capacity of the device: the MQTT block would take more than " +
                               std::to_string(kBank2Capacity) + " bytes.");
        t.offset = static_cast<std::uint32_t>(at);
        at += t.text.size() + 1;
    };
    for (const auto& f : kStringArea) place(r.*(f.text), f.kind != MqttString);
    r.Publish_Offset = static_cast<std::uint32_t>(at);
    // Room for the records is taken before their texts, which is where the reader looks for them
    // at Publish_Offset.
    at += kPublishRecordSize * r.Publish.size();
    for (auto& p : r.Publish)
        for (const auto& f : kPublishTexts) place(p.*(f.text), f.kind != MqttString);
    if (at > kBank2Capacity)
        throw CompileError("The project exceeds a capacity of the device: the MQTT block would take " +
                           std::to_string(at) + " bytes, more than " + std::to_string(kBank2Capacity) + ".");
    r.Length = at;
}

// out must hold r.Length bytes, and r must already be laid out. base is the converter address of
// the block's first byte and is added to every offset stored as a pointer.
void Serialise_MQTT_Block(const TMQTT& r, std::uint32_t base, std::uint8_t* out) {
    // Zeroing first supplies every text's terminator, the empty text and every field the tables do
    // not name.
    std::fill_n(out, r.Length, std::uint8_t{0});
    auto text = [&](const TMQTT_Text& t) {
        if (!t.text.empty()) std::memcpy(out + t.offset, t.text.data(), t.text.size()); // zero byte already there
    };

    writeNumbers<TMQTT>(kHeaderNumbers, r, out);
    for (const auto& f : kStringArea) writeText(f, r, base, out);
    putLE(out + kSubscribeCountAt, 0, 4); // no subscribe topics
    for (std::uint16_t at : kSubscribePointersAt) putLE(out + at, base, 4);
    putLE(out + kPublishCountAt, r.Publish.size(), 4);
    // With no records the pointer is the block's base, not an offset past the end.
    putLE(out + kPublishRecordsAt, r.Publish.empty() ? base : base + r.Publish_Offset, 4);
    putLE(out + kKeyPasswordFlagAt, 0, 4);
    // Offset 220 stays zero: the empty text.

    for (const auto& f : kStringArea) text(r.*(f.text));

    std::uint8_t* record = out + r.Publish_Offset;
    for (const auto& p : r.Publish) {
        writeNumbers<TMQTT_Publish>(kPublishNumbers, p, record);
        for (const auto& f : kPublishTexts) writeText(f, p, base, record);
        record += kPublishRecordSize;
    }
    for (const auto& p : r.Publish)
        for (const auto& f : kPublishTexts) text(p.*(f.text));
}

// Rebuilds r from the bytes and fails through block.fail on a wrong marker, a non-empty empty
// text, any subscribe topic, or any bad pointer or length. Length becomes the block size, and with
// no records so does Publish_Offset, matching what Layout_MQTT_Block leaves.
void Read_MQTT_Block(const BlockView& block, TMQTT& r) {
    r = TMQTT{};
    r.Length = block.size();
    const std::uint8_t* header = block.bytes(0, kStringAreaOffset, "the header of the MQTT block");
    readNumbers<TMQTT>(kHeaderNumbers, header, r);
    if (r.Connect_Id != kConnectDataId)
        block.fail(14, "the connect options do not begin with \"MQTC\" (found " + hexNumber(r.Connect_Id, 8) + ")");
    if (r.Will_Id != kWillId)
        block.fail(39, "the will options do not begin with \"MQTW\" (found " + hexNumber(r.Will_Id, 8) + ")");
    if (header[kEmptyTextOffset] != 0) block.fail(kEmptyTextOffset, "the empty text of the MQTT block is not empty");
    if (const auto n = getLE(header + kSubscribeCountAt, 4); n != 0)
        block.fail(kSubscribeCountAt, "the subscribe topic count is " + std::to_string(n) + "; the image carries none");
    for (const auto& f : kStringArea) readText(block, f, 0, [&f] { return std::string(f.name); }, r);

    const std::uint64_t count = getLE(header + kPublishCountAt, 4);
    r.Publish_Offset = static_cast<std::uint32_t>(block.size());
    if (count == 0) return;
    const std::uint32_t pointer = static_cast<std::uint32_t>(getLE(header + kPublishRecordsAt, 4));
    r.Publish_Offset = static_cast<std::uint32_t>(block.offsetOf(pointer, kPublishRecordsAt, "the publish records pointer"));
    // Checks that all the records fit before reading any of them, and points the error at the
    // count.
    block.bytes(r.Publish_Offset, count * kPublishRecordSize, [count] { return std::to_string(count) + " publish records"; },
                kPublishCountAt);
    r.Publish.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = r.Publish_Offset + i * kPublishRecordSize;
        TMQTT_Publish& p = r.Publish[i];
        readNumbers<TMQTT_Publish>(kPublishNumbers, block.bytes(at, kPublishRecordSize, "a publish record"), p);
        for (const auto& f : kPublishTexts)
            readText(block, f, at, [&f, i] { return std::string(f.name) + " of publish record " + std::to_string(i + 1); }, p);
    }
}

} // namespace tessarel::image
