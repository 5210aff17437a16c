// The JSON writer of tessarel-cli against nlohmann-json's dump(): the same
// bytes for the same document, compact and indented, for every kind of value,
// every escaped character and every record of the fixture frames and wireless
// vectors (the output of decode, decode --wireless, scan and listen).
#include "DecodeJson.h"
#include "JsonWriter.h"
#include "decode/DecodeTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using tessarel::cli::JsonWriter;
using ordered_json = nlohmann::ordered_json;
namespace fs = std::filesystem;
namespace scan = tessarel::scan;

namespace {

// Writes a document given as nlohmann JSON through the writer, member by member.
void write(JsonWriter& w, const ordered_json& j) {
    // Turns each nlohmann value type into the matching JsonWriter call and recurses into objects
    // and arrays, so the writer receives the same calls that building the document by hand would
    // make.
    switch (j.type()) {
    case ordered_json::value_t::object:
        w.beginObject();
        // items() of an ordered_json gives members in insertion order, so keys reach the writer in
        // the order dump() prints them.
        for (const auto& [k, v] : j.items()) {
            w.key(k);
            write(w, v);
        }
        w.endObject();
        break;
    case ordered_json::value_t::array:
        w.beginArray();
        for (const auto& v : j) write(w, v);
        w.endArray();
        break;
    case ordered_json::value_t::string: w.value(j.get_ref<const std::string&>()); break;
    case ordered_json::value_t::boolean: w.value(j.get<bool>()); break;
    // Signed and unsigned values are passed at full 64-bit width, so the limits used in the tests
    // reach the writer unchanged.
    case ordered_json::value_t::number_integer: w.value(j.get<std::int64_t>()); break;
    case ordered_json::value_t::number_unsigned: w.value(j.get<std::uint64_t>()); break;
    case ordered_json::value_t::null: w.null(); break;
    // Floating and binary values do not occur in the command line's output, so meeting one fails
    // the test; FAIL() works here because this function returns void.
    default: FAIL() << "no such value in the command line's output";
    }
}

// An indent of -1 means compact output, as in dump(-1); the writer gets the same indent so the two
// texts can be compared byte for byte.
std::string written(const ordered_json& j, int indent) {
    JsonWriter w(indent);
    write(w, j);
    return std::string(w.text());
}

// Every byte below 0x80, and UTF-8 sequences of two, three and four bytes.
std::string allCharacters() {
    std::string s;
    // Covers NUL, every control byte (which must be escaped) and DEL.
    for (int c = 0; c < 0x80; ++c) s += static_cast<char>(c);
    // Valid multi-byte sequences of each length, which dump() passes through unescaped, so the
    // writer must do the same.
    return s + "\xC2\xB0 \xC3\xBF \xE2\x82\xAC \xED\x9F\xBF \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF";
}

// The JSON that the command line printed with nlohmann-json before the writer.
ordered_json recordJson(const scan::TVariable_MBus& r) {
    // Members are inserted in the order the command line printed them, because ordered_json keeps
    // insertion order and the test compares bytes.
    ordered_json j;
    j["DIF"] = r.DIF.str();
    j["DIFE"] = r.DIFE.str();
    j["VIF"] = r.VIF;
    j["VIFE"] = r.VIFE.str();
    j["PrinVIFE"] = r.PrinVIFE;
    j["casovif"] = r.casovif;
    j["vifvalue"] = r.vifvalue;
    j["dimension"] = r.dimension;
    j["nbyte"] = r.nbyte;
    j["function_fild"] = r.function_fild;
    j["storage_number"] = r.storage_number;
    j["tarif"] = r.tarif;
    j["device"] = r.device;
    j["totdati"] = r.totdati.str();
    j["dato_A"] = r.dato_A;
    j["dato_B"] = r.dato_B;
    j["errata"] = r.errata;
    j["sterror"] = r.sterror.str();
    j["Is_BCD"] = r.Is_BCD;
    j["Real_Wireless_Var"] = r.Real_Wireless_Var;
    j["VIF_ASCII"] = r.VIF_ASCII.str();
    j["DataFieldStr"] = r.DataFieldStr.str();
    j["FunctionFieldStr"] = r.FunctionFieldStr.str();
    j["type_data"] = r.type_data;
    j["Type_Data_Vife"] = r.Type_Data_Vife;
    j["Desc_Type_Data"] = r.Desc_Type_Data.str();
    j["ValueStr"] = r.ValueStr.str();
    return j;
}

// A braced list of key-value pairs becomes an object whose members keep this order.
ordered_json slaveJson(const scan::TSlave_MBus& s) {
    return {{"Primary_Addresss", s.Primary_Addresss}, {"Secondary_Addresss", s.Secondary_Addresss},
            {"Manufacture", s.Manufacture},           {"descManufacture", s.descManufacture},
            {"Version", s.Version},                   {"Medium", s.Medium},
            {"descmedium", s.descmedium},             {"Status", s.Status}};
}

ordered_json meterJson(const scan::TSlave_wMBus& m) {
    return {{"Message_Type", m.Message_Type},         {"LLA_Manufacturer", m.LLA_Manufacturer},
            {"LLA_Manu_str", m.LLA_Manu_str},         {"LLA_Address", m.LLA_Address},
            {"LLA_Version", m.LLA_Version},           {"LLA_DeviceType", m.LLA_DeviceType},
            {"ALA_Manufacturer", m.ALA_Manufacturer}, {"ALA_Manu_str", m.ALA_Manu_str},
            {"ALA_Address", m.ALA_Address},           {"ALA_Version", m.ALA_Version},
            {"ALA_DeviceType", m.ALA_DeviceType},     {"RSSI", m.RSSI},
            {"Cripted", m.Cripted}};
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(JsonWriter, WritesWhatDumpWrites) {
    ordered_json nested;
    nested["empty_object"] = ordered_json::object();
    nested["empty_array"] = ordered_json::array();
    nested["text"] = allCharacters();
    // The integer limits check that the writer prints the whole range of both signed and unsigned
    // 64-bit values.
    nested["numbers"] = {0, -1, 1, 255, 65535, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
    nested["flags"] = {true, false, nullptr};
    nested["objects"] = {ordered_json::object(), {{"a", 1}}, {{"b", {{"c", ordered_json::array()}}}}};
    // A key made of every character checks that keys are escaped the same way as values.
    nested[allCharacters()] = "key escaped too";
    const std::vector<ordered_json> documents{
        ordered_json::object(), ordered_json::array(), ordered_json("top"), ordered_json(42), ordered_json(nullptr),
        ordered_json::array({ordered_json::array()}), nested,
    };
    for (const auto& doc : documents) {
        // -1 is compact; 0 puts each element on its own line without indentation; 2 and 4 indent
        // by that many spaces.
        for (int indent : {-1, 0, 2, 4}) {
            // The trace prints the document and indent with any failure, so a mismatch names its
            // case.
            SCOPED_TRACE(doc.dump() + " indent " + std::to_string(indent));
            EXPECT_EQ(written(doc, indent), doc.dump(indent));
        }
    }
}

// Objects of members with plain names, compact (written through a member run)
// and indented: texts that need escaping among those that do not, numbers of
// one, two and more digits and at their limits, texts long enough to make the
// writer grow inside the run, and such objects as elements and as a member's
// value.
TEST(JsonWriter, PlainObjectsWriteWhatDumpWrites) {
    const std::string longText(5000, 'x');
    const std::vector<std::vector<std::string>> texts{
        {"", "plain", "", ""},
        {"a \"quote\"", "back\\slash", "tab\there", "\x01\x1F\x7F \xC2\xB0" "C"},
        {longText, "after a long one", longText + "\n", longText},
        {"", "", "", "last"},
    };
    using Limits = std::numeric_limits<std::int64_t>;
    for (const auto& t : texts) {
        // A generic lambda, so the same list of members serves all three plainObject calls below.
        const auto members = [&](auto& m) {
            m.plainMember("first", t[0]);
            m.plainMember("flag", true);
            m.plainMember("second", std::string_view(t[1]));
            m.plainMember("min", Limits::min());
            m.plainMember("max", std::numeric_limits<std::uint64_t>::max());
            m.plainMember("third", t[2]);
            m.plainMember("off", false);
            m.plainMember("a", -10);
            m.plainMember("b", std::int8_t{-1});
            m.plainMember("c", 0u);
            m.plainMember("d", std::uint8_t{9});
            m.plainMember("e", 10);
            m.plainMember("f", std::uint16_t{99});
            m.plainMember("g", 100);
            m.plainMember("h", Limits::max());
            m.plainMember("fourth", t[3]);
        };
        // The narrow integer types above appear here as plain numbers, because only the printed
        // digits are compared.
        const ordered_json object = {{"first", t[0]}, {"flag", true},    {"second", t[1]},   {"min", Limits::min()},
                                     {"max", std::numeric_limits<std::uint64_t>::max()},     {"third", t[2]},
                                     {"off", false},  {"a", -10},        {"b", -1},          {"c", 0},
                                     {"d", 9},        {"e", 10},         {"f", 99},          {"g", 100},
                                     {"h", Limits::max()},               {"fourth", t[3]}};
        // The member before the array and the empty object between the two full ones check the
        // commas and indentation around each run.
        const ordered_json expected = {{"before", 1}, {"objects", {object, ordered_json::object(), object}}, {"one", object}};
        for (int indent : {-1, 2}) {
            SCOPED_TRACE("indent " + std::to_string(indent) + ", text " + t[0].substr(0, 20));
            JsonWriter w(indent);
            w.beginObject();
            w.plainMember("before", 1);
            w.plainKey("objects");
            w.beginArray();
            w.plainObject(members);
            // An empty lambda must give {}, matching ordered_json::object() in expected.
            w.plainObject([](auto&) {});
            w.plainObject(members);
            w.endArray();
            w.plainKey("one");
            w.plainObject(members);
            w.endObject();
            EXPECT_EQ(w.text(), expected.dump(indent));
        }
    }
}

TEST(JsonWriter, RefusesTextThatIsNotUtf8LikeDump) {
    // Each of these strings makes dump() throw, and the writer must reject the same strings rather
    // than escape them.
    const std::vector<std::string> bad{
        "\x80", "\xC0\xAF", "\xC1\xBF", "\xC2", "\xC2\x41", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF0\x80\x80\x80",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "ok\xE2\x82",
    };
    for (const auto& s : bad) {
        std::string hex;
        // The trace shows the bytes as decimal numbers, because the raw strings cannot be printed
        // readably.
        for (unsigned char c : s) hex += std::to_string(c) + " ";
        SCOPED_TRACE(hex);
        // nlohmann reports bad UTF-8 as type_error and the writer uses std::invalid_argument, so
        // only the refusal itself has to agree.
        EXPECT_THROW((void)ordered_json(s).dump(), nlohmann::json::type_error);
        JsonWriter w;
        EXPECT_THROW(w.value(s), std::invalid_argument);
    }
}

TEST(JsonWriter, FlushesToItsStreamInPieces) {
    std::ostringstream out;
    ordered_json big = ordered_json::array();
    // Indented, 20000 such elements come to well over a megabyte, far above the 80 KiB bound
    // checked below.
    for (int i = 0; i < 20000; ++i) big.push_back({{"i", i}, {"text", "some \"text\" to escape\n"}});
    {
        // Given a stream, the writer is expected to pass finished text on to it while writing,
        // keeping only a remainder in text().
        JsonWriter w(2, &out);
        write(w, big);
        w.raw("\n");
        EXPECT_LT(w.text().size(), 80u * 1024u); // most of it has gone to the stream already
    }
    // The comparison comes after the writer's scope has closed, so whatever the writer still held
    // must reach the stream when it is destroyed.
    EXPECT_EQ(out.str(), big.dump(2) + "\n");
}

// The records of every fixture frame and wireless vector, as each subcommand puts them together.
TEST(JsonWriter, RecordsSlavesAndMetersAsTheCommandsPrintThem) {
    auto decoder = tessarel::test::fixedClockDecoder();
    scan::TSlaveList slaves;
    for (const auto& e : fs::directory_iterator(fs::path(TESSAREL_FIXTURES_DIR) / "mbus-frames")) {
        if (e.path().extension() != ".hex") continue;
        // more is reset to true for each frame, so each file is decoded as the start of its own
        // readout.
        bool more = true;
        decoder.Decode_Wired_Frame(slaves, -1, tessarel::test::hexBytes(readFile(e.path())), more);
    }
    // Minimum counts make the test fail if fixtures are missing or do not decode, instead of
    // passing with nothing compared.
    ASSERT_GE(slaves.size(), 30u);

    // decode: one slave; scan: all of them.
    ordered_json scanOut;
    scanOut["result"] = 0;
    scanOut["slaves"] = ordered_json::array();
    std::size_t records = 0;
    for (const auto& s : slaves) {
        ordered_json recs = ordered_json::array();
        for (const auto& r : s.List_Var) recs.push_back(recordJson(r));
        records += s.List_Var.size();
        ordered_json decodeOut;
        decodeOut["slave"] = slaveJson(s);
        decodeOut["more_records"] = false;
        decodeOut["records"] = recs;
        std::ostringstream out;
        tessarel::cli::writeDecodeJson(out, s, false);
        // The decode document is indented by 2 and followed by a newline; the jsonl form below is
        // the same document, compact and with no newline.
        EXPECT_EQ(out.str(), decodeOut.dump(2) + "\n") << s.Secondary_Addresss;
        // decode --jsonl: the same document on one line.
        JsonWriter line;
        tessarel::cli::writeReadout(line, s, false);
        EXPECT_EQ(line.text(), decodeOut.dump()) << s.Secondary_Addresss;
        scanOut["slaves"].push_back({{"slave", slaveJson(s)}, {"records", recs}});
    }
    // Checks that the frames really yielded records, so the record comparisons were not skipped.
    EXPECT_GE(records, 300u);
    JsonWriter w(2);
    w.beginObject();
    w.member("result", 0);
    w.key("slaves");
    w.beginArray();
    for (const auto& s : slaves) {
        w.beginObject();
        w.key("slave");
        tessarel::cli::writeSlave(w, s);
        w.key("records");
        tessarel::cli::writeRecords(w, s.List_Var);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    EXPECT_EQ(w.text(), scanOut.dump(2));

    // listen: one line per meter heard.
    std::ifstream in(fs::path(TESSAREL_FIXTURES_DIR) / "wmbus" / "telegrams.tsv");
    std::string line;
    // The first line of the file is a header and is skipped.
    std::getline(in, line);
    int meters = 0;
    while (std::getline(in, line)) {
        // Takes the second tab-separated column, the text between the first and second tab; for
        // "name\tABCD\tkey" that gives ABCD.
        const std::string telegram = line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1);
        // Appending 0046 gives the datagram as the Telit module forwards the telegram.
        auto datagram = tessarel::test::hexBytes(telegram + "0046");
        scan::TWirelessReceiver receiver;
        scan::TWirelessList heard;
        const auto result = receiver.Receive(datagram, scan::rmTelit, heard);
        // A telegram the receiver does not accept produces no line.
        if (!result.accepted) continue;
        // result.index is the position in heard of the meter this telegram was filed under.
        const auto& m = heard[static_cast<std::size_t>(result.index)];
        ordered_json j;
        j["index"] = result.index;
        j["meter"] = meterJson(m);
        j["records"] = ordered_json::array();
        for (const auto& r : m.List_Var) j["records"].push_back(recordJson(r));
        JsonWriter lw;
        lw.beginObject();
        lw.member("index", result.index);
        lw.key("meter");
        tessarel::cli::writeMeter(lw, m);
        lw.key("records");
        tessarel::cli::writeRecords(lw, m.List_Var);
        lw.endObject();
        EXPECT_EQ(lw.text(), j.dump()) << telegram;
        ++meters;
    }
    // A floor on the number of meters makes a missing or unreadable vectors file fail the test.
    EXPECT_GE(meters, 100);
}
