// Byte-for-byte guard of the decoder and of the JSON of tessarel-cli: every
// fixture frame, every wireless vector and every fuzz corpus input is decoded,
// and the result is compared with the output recorded in tests/fixtures/golden.
// Any change of a record's field, of a text or of the JSON fails here.
//
// The recorded files are rewritten from the current code by running the tests
// with TESSAREL_WRITE_GOLDEN=1; do that only for an intended change of output.
#include "support/WirelessVectors.h"
#include "DecodeTestSupport.h"
#include "scan/Wireless.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace tessarel::scan;
namespace fs = std::filesystem;
using tessarel::test::Bytes;
using tessarel::test::bytesHex;
using tessarel::test::hexBytes;

namespace {

const fs::path kFixtures = TESSAREL_FIXTURES_DIR;
const fs::path kGolden = kFixtures / "golden";
// The fuzz corpus is two folders above the fixtures folder.
const fs::path kCorpus = kFixtures / ".." / ".." / "fuzz" / "corpus";

bool writing() {
    const char* w = std::getenv("TESSAREL_WRITE_GOLDEN");
    // Any non-empty value other than 0 turns recording on; unset, empty or 0 means compare.
    return w && *w && std::string_view(w) != "0";
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> filesIn(const fs::path& dir, std::string_view extension = {}) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && (extension.empty() || e.path().extension() == extension)) files.push_back(e.path());
    // Sorted because directory_iterator order is unspecified; the outputs are joined in this
    // order, so the recorded files do not change from one system to another.
    std::sort(files.begin(), files.end());
    return files;
}

// Compares `actual` with the recorded file, or records it. On a difference the
// message shows the first differing line of both.
void expectGolden(const std::string& file, const std::string& actual) {
    const fs::path path = kGolden / file;
    // In recording mode the test passes once the file is written, whatever the output is.
    if (writing()) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // ASSERT returns from this void function, so a missing file ends the check with one failure.
    ASSERT_TRUE(fs::exists(path)) << path << " is missing";
    const std::string expected = readFile(path);
    if (expected == actual) return;
    std::istringstream e(expected), a(actual);
    std::string le, la;
    int line = 0;
    // Walks both texts line by line and reports the first line that differs, or the point where
    // one text ends first, showing <end> for the finished side.
    while (true) {
        ++line;
        const bool moreE = static_cast<bool>(std::getline(e, le));
        const bool moreA = static_cast<bool>(std::getline(a, la));
        if (!moreE && !moreA) break;
        if (le != la || moreE != moreA) {
            ADD_FAILURE() << file << " differs at line " << line << "\nrecorded: " << (moreE ? le : "<end>")
                          << "\nnow:      " << (moreA ? la : "<end>");
            return;
        }
    }
    // Reached only when every line matches, which means the texts differ in their final newline,
    // since getline reads a last line the same with or without one.
    ADD_FAILURE() << file << " differs (line ends)";
}

// A text with control bytes, DEL and backslashes as \xNN; other bytes as they are.
void put(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : s) {
        // Escaping keeps tabs and newlines inside texts from breaking the tab-separated fields and
        // one-line records; the backslash is escaped too, so a literal \x in a text cannot be
        // mistaken for an escaped byte. For example, a tab (0x09) is written as \x09.
        if (c < 0x20 || c == 0x7F || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
}

template <typename Number>
void putNumber(std::string& out, const char* name, Number n) {
    out += name;
    out += '=';
    // Every number, bool included, is printed through long long, so true prints as 1.
    out += std::to_string(static_cast<long long>(n));
    out += '\t';
}

template <typename Text>
void putText(std::string& out, const char* name, const Text& t) {
    out += name;
    out += '=';
    // Text may be any type that converts to std::string_view.
    put(out, std::string_view(t));
    out += '\t';
}

// Every field of a record but its tree node, one line.
void dumpRecord(std::string& out, const TVariable_MBus& r) {
    // The leading spaces (one for slaves and meters, two for records) and the S, M and R tags keep
    // the recorded file readable in a diff.
    out += "  R\t";
    putNumber(out, "dato_A", r.dato_A);
    putNumber(out, "dato_B", r.dato_B);
    putNumber(out, "dimension", r.dimension);
    putNumber(out, "function_fild", r.function_fild);
    putNumber(out, "storage_number", r.storage_number);
    putNumber(out, "tarif", r.tarif);
    putNumber(out, "device", r.device);
    putNumber(out, "type_data", r.type_data);
    putNumber(out, "scale", r.scale);
    putNumber(out, "errata", r.errata);
    putText(out, "sterror", r.sterror);
    putNumber(out, "nbyte", r.nbyte);
    putText(out, "descdim", r.descdim);
    putNumber(out, "numdife", r.numdife);
    putNumber(out, "numvife", r.numvife);
    putNumber(out, "vifvalue", r.vifvalue);
    putNumber(out, "PrinVIFE", r.PrinVIFE);
    putNumber(out, "casovif", r.casovif);
    putNumber(out, "numdato", r.numdato);
    putNumber(out, "VIF", r.VIF);
    putText(out, "VIFE", r.VIFE);
    putText(out, "DIF", r.DIF);
    putText(out, "DIFE", r.DIFE);
    putText(out, "totdati", r.totdati);
    putText(out, "VIF_ASCII", r.VIF_ASCII);
    putText(out, "Description", r.Description);
    putText(out, "datagiorno", r.datagiorno);
    putText(out, "tempo", r.tempo);
    putText(out, "icon", r.icon);
    putNumber(out, "Type_Data_Vife", r.Type_Data_Vife);
    putText(out, "Desc_Type_Data", r.Desc_Type_Data);
    putText(out, "ValueStr", r.ValueStr);
    putText(out, "FunctionFieldStr", r.FunctionFieldStr);
    putText(out, "DataFieldStr", r.DataFieldStr);
    putNumber(out, "Enable", r.Enable);
    putNumber(out, "Real_Wireless_Var", r.Real_Wireless_Var);
    putNumber(out, "Is_BCD", r.Is_BCD);
    // Only whether a tree node is set is recorded, not the node itself.
    out += r.Node ? "Node" : "-";
    out += '\n';
}

void dumpRecords(std::string& out, const TVariableList& list) {
    out += "  records " + std::to_string(list.size()) + "\n";
    for (const auto& r : list) dumpRecord(out, r);
}

void dumpSlave(std::string& out, const TSlave_MBus& s) {
    out += " S\t";
    putNumber(out, "Primary_Addresss", s.Primary_Addresss);
    putText(out, "Secondary_Addresss", s.Secondary_Addresss);
    putNumber(out, "Manufacture", s.Manufacture);
    putNumber(out, "Version", s.Version);
    putNumber(out, "Medium", s.Medium);
    putNumber(out, "Status", s.Status);
    putText(out, "descManufacture", s.descManufacture);
    putText(out, "descmedium", s.descmedium);
    putText(out, "description", s.description);
    out += '\n';
    dumpRecords(out, s.List_Var);
}

void dumpMeter(std::string& out, const TSlave_wMBus& m) {
    out += " M\t";
    putNumber(out, "Message_Type", m.Message_Type);
    putNumber(out, "LLA_Manufacturer", m.LLA_Manufacturer);
    putText(out, "LLA_Manu_str", m.LLA_Manu_str);
    putNumber(out, "LLA_Address", m.LLA_Address);
    putNumber(out, "LLA_Version", m.LLA_Version);
    putNumber(out, "LLA_DeviceType", m.LLA_DeviceType);
    putNumber(out, "ALA_Manufacturer", m.ALA_Manufacturer);
    putText(out, "ALA_Manu_str", m.ALA_Manu_str);
    putNumber(out, "ALA_Address", m.ALA_Address);
    putNumber(out, "ALA_Version", m.ALA_Version);
    putNumber(out, "ALA_DeviceType", m.ALA_DeviceType);
    putNumber(out, "RSSI", m.RSSI);
    putNumber(out, "Cripted", m.Cripted);
    putNumber(out, "RadioCrafts_Ind_Tab_Decript", m.RadioCrafts_Ind_Tab_Decript);
    out += '\n';
    dumpRecords(out, m.List_Var);
}

// 64-bit FNV-1a, for the many fuzz inputs whose whole output would make a large file.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 14695981039346656037ULL;
    // FNV-1a starts from the offset basis and, for each byte, XORs the byte in and multiplies by
    // the FNV prime, all modulo 2^64.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}

std::string hex16(std::uint64_t v) {
    char buf[17];
    // Always 16 hex digits with leading zeros, so every line of the table has the same width.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// ---- wired fixture frames ----

struct FixtureFrame {
    std::string name;
    Bytes bytes;
};

std::vector<FixtureFrame> fixtureFrames() {
    std::vector<FixtureFrame> out;
    for (const auto& f : filesIn(kFixtures / "mbus-frames", ".hex"))
        out.push_back({f.stem().string(), hexBytes(readFile(f))});
    return out;
}

// ---- wireless vectors ----

using Vector = tessarel::test::TelegramVector;

std::vector<Vector> vectors() { return tessarel::test::Load_Telegram_Vectors(kFixtures / "wmbus" / "telegrams.tsv"); }

// The datagram as each module forwards the telegram (the receive test's framing).
std::string datagramHex(const Vector& v, TRadioModule module) {
    if (module == rmTelit) return v.telegramHex + "0046";
    Bytes t = hexBytes(v.telegramHex);
    // Byte 0 is treated as a length: RadioCrafts counts the appended 0xB0 in it, so it grows by
    // one, whereas Telit's two appended bytes are not counted. For example, a 20-byte telegram
    // starting with 19 becomes a 21-byte datagram starting with 20.
    t[0] = static_cast<std::uint8_t>(t[0] + 1);
    t.push_back(0xB0);
    return bytesHex(t);
}

std::string moduleName(TRadioModule m) { return m == rmTelit ? "telit" : "radiocrafts"; }

// Received once, and with a key once more as a known meter with that key (as `decode --wireless` does).
void receiveDump(std::string& out, const Bytes& datagram, TRadioModule module, const std::optional<TAesKey>& key) {
    TWirelessReceiver receiver;
    // A fixed clock keeps the date and time written into records the same on every run.
    receiver.Decoder().Set_Clock([] { return TDecodeStamp{"12/12/25", "10:20:30"}; });
    TWirelessList meters;
    auto result = receiver.Receive(datagram, module, meters);
    // The same datagram is received again with the key set on the meter that the first receive
    // filed, so the dump shows the keyed decode; without a key, or when the first receive is not
    // accepted, the first result stands.
    if (result.accepted && key) {
        auto& m = meters[static_cast<std::size_t>(result.index)];
        m.Enable_Key = true;
        m.Key = *key;
        result = receiver.Receive(datagram, module, meters);
    }
    out += " accepted " + std::to_string(result.accepted) + " dropped " + std::to_string(result.dropped) + " index " +
           std::to_string(result.index) + " new " + std::to_string(result.newMeter) + "\n";
    // Every meter in the list is dumped, not only the one at result.index.
    for (const auto& m : meters) dumpMeter(out, m);
}

// ---- CLI runs ----

void appendRun(std::string& out, const std::string& title, const std::string& args) {
    const auto r = tessarel::test::runCli(args);
    out += "### " + title + " exit " + std::to_string(r.exitCode) + "\n";
    out += r.out;
}

std::string quoted(const std::string& hex) { return "'" + hex + "'"; }

} // namespace

TEST(DecodeGolden, WiredFixtureFramesDecodeAsRecorded) {
    const auto frames = fixtureFrames();
    ASSERT_GE(frames.size(), 30u);
    std::string out;
    // Both decimal separators are run, because the decoder is built with the separator it must use
    // in its texts.
    for (char separator : {'.', ','}) {
        auto decoder = tessarel::test::fixedClockDecoder(TMBusMode::Wired, separator);
        for (const auto& f : frames) {
            out += std::string("# ") + f.name + " separator " + separator + "\n";
            TSlaveList slaves;
            bool more = true;
            const int index = decoder.Decode_Wired_Frame(slaves, -1, f.bytes, more);
            out += " index " + std::to_string(index) + " more " + std::to_string(more) + "\n";
            for (const auto& s : slaves) dumpSlave(out, s);
        }
    }
    // All frames as the readout of one slave: the first makes it, the others continue it.
    auto decoder = tessarel::test::fixedClockDecoder();
    TSlaveList slaves;
    int index = -1;
    bool more = true;
    for (const auto& f : frames)
        if (Is_Long_Frame(f.bytes)) index = decoder.Decode_Wired_Frame(slaves, index, f.bytes, more);
    out += "# all frames as one slave, more " + std::to_string(more) + "\n";
    for (const auto& s : slaves) dumpSlave(out, s);
    expectGolden("records-wired.txt", out);
}

TEST(DecodeGolden, WirelessVectorsDecodeAsRecorded) {
    const auto all = vectors();
    ASSERT_GE(all.size(), 100u);
    std::string out;
    for (TRadioModule module : {rmTelit, rmRadioCrafts}) {
        for (const auto& v : all) {
            out += "# " + v.name + " " + moduleName(module) + "\n";
            receiveDump(out, hexBytes(datagramHex(v, module)), module, v.key());
        }
    }
    expectGolden("records-wireless.txt", out);
}

// The fuzz inputs reach the decoder's rare paths (cut records, odd lengths,
// reserved codes); each input's whole output is recorded as a hash.
TEST(DecodeGolden, FuzzCorpusInputsDecodeAsRecorded) {
    std::string table;
    std::size_t inputs = 0;
    for (const auto& file : filesIn(kCorpus / "decode")) {
        const std::string raw = readFile(file);
        // Empty inputs are skipped, because byte 0 is needed as the selector.
        if (raw.empty()) continue;
        const Bytes data(raw.begin(), raw.end());
        // Byte 0 chooses the setup: bit 0 set means wireless mode, bit 1 set means a comma
        // separator; for example, 0x03 gives wireless with a comma. The bytes after it are the
        // frame.
        const std::uint8_t selector = data[0];
        std::span<const std::uint8_t> body = std::span(data).subspan(1);
        // The body is cut to Answer_Buffer_Size bytes, so the decoder is never given more than
        // that.
        if (body.size() > Answer_Buffer_Size) body = body.first(Answer_Buffer_Size);
        auto decoder = tessarel::test::fixedClockDecoder(selector & 1 ? TMBusMode::Wireless : TMBusMode::Wired,
                                                         selector & 2 ? ',' : '.');
        std::string out;
        // As a frame, then wrapped into an accepted long frame and continued once.
        TSlaveList slaves;
        bool more = true;
        out += std::to_string(decoder.Decode_Wired_Frame(slaves, -1, body, more));
        // Wraps the body as a long frame: 0x68, two equal length bytes, 0x68, the body padded with
        // zeros to at least 15 bytes, a checksum and the stop byte 0x16. An empty body gives 15
        // zeros, both lengths 15 and a checksum of 0.
        Bytes wrapped{0x68, 0, 0, 0x68};
        wrapped.insert(wrapped.end(), body.begin(), body.end());
        while (wrapped.size() < 19) wrapped.push_back(0);
        // The length counts the bytes after the four-byte header and is set before the checksum
        // and stop byte are appended.
        wrapped[1] = wrapped[2] = static_cast<std::uint8_t>(wrapped.size() - 4);
        std::uint8_t sum = 0;
        // The checksum is the sum of the bytes after the header, modulo 256, kept that way by the
        // uint8_t cast.
        for (std::size_t i = 4; i < wrapped.size(); ++i) sum = static_cast<std::uint8_t>(sum + wrapped[i]);
        wrapped.push_back(sum);
        wrapped.push_back(0x16);
        const int index = decoder.Decode_Wired_Frame(slaves, -1, wrapped, more);
        out += " " + std::to_string(index) + " " + std::to_string(more);
        // The same frame is fed again as a continuation of the slave at index; only the resulting
        // more flag is recorded.
        decoder.Decode_Wired_Frame(slaves, index, wrapped, more);
        out += " " + std::to_string(more) + "\n";
        for (const auto& s : slaves) dumpSlave(out, s);
        // Straight to the records, with the whole body and with a last index beyond it.
        for (int lastIndex : {static_cast<int>(body.size()) - 1, static_cast<int>(body.size()) + 1000}) {
            TVariableList list;
            out += "list " + std::to_string(decoder.Decode_Records(list, lastIndex, body)) + "\n";
            dumpRecords(out, list);
        }
        // Only a hash of each input's output is stored, so a difference names the input that
        // changed but not what changed in it.
        table += "decode/" + file.filename().string() + "\t" + hex16(fnv1a(out)) + "\n";
        ++inputs;
    }
    for (const auto& file : filesIn(kCorpus / "wireless")) {
        const std::string raw = readFile(file);
        // At least the selector and one data byte are needed.
        if (raw.size() < 2) continue;
        const Bytes data(raw.begin(), raw.end());
        // Byte 0 as in the fuzz entry: bit 0 the module, bit 1 bytes 1..16 are the key,
        // bit 2 makes the length rule hold.
        const std::uint8_t selector = data[0];
        const TRadioModule module = selector & 1 ? rmRadioCrafts : rmTelit;
        std::size_t at = 1;
        std::optional<TAesKey> key;
        // A key is taken only if 16 bytes follow the selector; otherwise bit 1 is ignored and the
        // data starts at byte 1.
        if ((selector & 2) && data.size() >= 17) {
            key.emplace();
            std::copy_n(data.begin() + 1, 16, key->begin());
            at = 17;
        }
        Bytes d(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
        // Bit 2 sets byte 0 from the data's size, less 3 for Telit and 1 for RadioCrafts; 30 bytes
        // give 27 for Telit and 29 for RadioCrafts.
        if ((selector & 4) && d.size() >= 2) d[0] = static_cast<std::uint8_t>(d.size() - (module == rmTelit ? 3 : 1));
        std::string out;
        receiveDump(out, d, module, key);
        table += "wireless/" + file.filename().string() + "\t" + hex16(fnv1a(out)) + "\n";
        ++inputs;
    }
    // A floor on the number of inputs makes a missing or empty corpus fail the test instead of
    // recording an empty table.
    EXPECT_GE(inputs, 1000u);
    expectGolden("records-fuzz.tsv", table);
}

TEST(DecodeGolden, CliDecodeJsonAsRecorded) {
    const auto frames = fixtureFrames();
    std::string out;
    std::string all;
    for (const auto& f : frames) {
        // Each frame is decoded by its own CLI run, and the long frames are collected for one more
        // run that passes them all together.
        appendRun(out, f.name, "decode " + quoted(bytesHex(f.bytes)));
        if (Is_Long_Frame(f.bytes)) all += " " + quoted(bytesHex(f.bytes));
    }
    appendRun(out, "all frames as one slave", "decode" + all);
    expectGolden("cli-decode.txt", out);
}

TEST(DecodeGolden, CliDecodeWirelessJsonAsRecorded) {
    std::string out;
    for (TRadioModule module : {rmTelit, rmRadioCrafts}) {
        for (const auto& v : vectors()) {
            std::string args = "decode --wireless --module " + moduleName(module);
            // Vectors that have a key pass it with --key, just as receiveDump receives them with
            // v.key().
            if (!v.keyHex.empty()) args += " --key " + v.keyHex;
            appendRun(out, v.name + " " + moduleName(module), args + " " + datagramHex(v, module));
        }
    }
    expectGolden("cli-wireless.txt", out);
}
