/*
 * Reads, checks and writes a project's MQTT topic file. loadTopicFile turns the publish and
 * subscribe groups into rows of strings that follow the field tables. keepTableRows cuts the rows
 * to what a working mode holds. topicDocument writes back only each table's extent, so rows after
 * the first blank topic are lost on save. checkTopicFile and resaveTopicFile chain these steps for
 * a file on disk: the first reports a template with an odd count of "$", the second rewrites the
 * file and counts the dropped publish rows.
 */
#include "mqtt/TopicFile.h"

#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/LanguageTable.h"
#include "shell/Text.h"
#include "shell/XmlDoc.h"

#include <algorithm>

namespace tessarel::mqtt {
namespace {

// Entries follow PubColumn, each at its column number minus one. A missing optional flag reads as
// "N", and any other missing optional field reads as empty.
constexpr TopicField kPub[] = {
    {"Topic", "", true},  {"Retained", "", true}, {"QoS", "", true},    {"DataType", ""},
    {"Dimension", ""},    {"Position", ""},       {"IPAddress", ""},    {"FormatHex", "N"},
    {"InputTemplate", ""}, {"Template", ""},      {"OnChange", "N"},    {"OnCMD", "N"},
    {"OnTimer", "N"},     {"Time", ""},           {"Mnemonic", "", true},
};
constexpr TopicField kSub[] = {
    {"Topic", "", true},  {"Retained", "", true}, {"QoS", "", true}, {"DataType", ""},
    {"Dimension", ""},    {"Position", ""},       {"IPAddress", ""}, {"Port", ""},
    {"EthType", ""},      {"InputTemplate", ""},  {"FormatHex", "N"}, {"Template", ""},
    {"Mnemonic", "", true},
};
// Ties the tables to the counts that size the row arrays and the spans.
static_assert(std::size(kPub) == kPubFieldCount && std::size(kSub) == kSubFieldCount);

// Reads the element children of `group` as rows; false with `error` set
// when a required attribute is missing.
template <class Row, std::size_t N>
bool readRows(pugi::xml_node group, std::span<const TopicField, N> fields, std::vector<Row>& rows,
              const char* table, std::string& error) {
    int number = 0;
    for (pugi::xml_node e = group.first_child(); e; e = e.next_sibling()) {
        // Text and other non-element children are skipped and not counted, so the row number in an
        // error counts elements only, starting at 1.
        if (e.type() != pugi::node_element) continue;
        ++number;
        Row row;
        for (std::size_t i = 0; i < N; ++i) {
            const pugi::xml_attribute a = e.attribute(std::string(fields[i].attribute).c_str());
            if (!a && fields[i].required) {
                error = std::string(table) + " row " + std::to_string(number) + ": the attribute \"" +
                        std::string(fields[i].attribute) + "\" is missing";
                return false;
            }
            row[i] = a ? a.value() : std::string(fields[i].missing);
        }
        rows.push_back(std::move(row));
    }
    return true;
}

template <class Row, std::size_t N>
void writeRows(pugi::xml_node group, std::span<const TopicField, N> fields, const std::vector<Row>& rows) {
    // Only the extent is written, so topics "a", "", "b" save a single row.
    const std::size_t extent = topicExtent(rows);
    for (std::size_t r = 0; r < extent; ++r) {
        pugi::xml_node e = group.append_child("row");
        for (std::size_t i = 0; i < N; ++i)
            e.append_attribute(std::string(fields[i].attribute).c_str()).set_value(rows[r][i].c_str());
    }
}

} // namespace

std::span<const TopicField, kPubFieldCount> pubFields() { return std::span<const TopicField, kPubFieldCount>(kPub); }
std::span<const TopicField, kSubFieldCount> subFields() { return std::span<const TopicField, kSubFieldCount>(kSub); }

// Working mode 0 holds 1024 publish rows, and any other mode holds 1.
int pubCapacity(int workingMode) { return workingMode == 0 ? kTopicRows : 1; }

void keepTableRows(TopicData& data, int workingMode) {
    const auto capacity = static_cast<std::size_t>(pubCapacity(workingMode));
    if (data.pub.size() > capacity) data.pub.resize(capacity);
    if (data.sub.size() > static_cast<std::size_t>(kTopicRows)) data.sub.resize(kTopicRows);
}

TopicLoad loadTopicFile(const std::filesystem::path& file) {
    TopicLoad result;
    pugi::xml_document doc;
    const shell::OptionalXmlLoad load = shell::loadOptionalXml(doc, file, platform::folderOfFile(file));
    result.fileExists = load.exists;
    // A missing file is not an error: fileExists is false, error is empty and the tables are
    // empty.
    if (!load.exists) return result;
    if (!load.ok) {
        result.error = load.problem;
        return result;
    }
    const pugi::xml_node root = shell::rootElement(doc);
    const pugi::xml_node pub = root.child("MQTT_Publish");
    const pugi::xml_node sub = root.child("MQTT_Subscribe");
    if (!pub || !sub) {
        // When both groups are missing, the message names MQTT_Publish.
        result.error = std::string("the element \"") + (pub ? "MQTT_Subscribe" : "MQTT_Publish") + "\" is missing";
        return result;
    }
    if (!readRows(pub, pubFields(), result.data.pub, "MQTT_Publish", result.error) ||
        !readRows(sub, subFields(), result.data.sub, "MQTT_Subscribe", result.error)) {
        // Rows read before the failing one are dropped too, so a failed load never carries partial
        // tables.
        result.data = {};
        return result;
    }
    const auto option = shell::childText(root.child("MQTT_Options"), "Option_Allow_CR_LF");
    // Only the exact text "Y" allows line breaks; a missing element or any other text gives false.
    result.data.allowCrLf = option && *option == "Y";
    return result;
}

template <class Row> std::size_t topicExtent(const std::vector<Row>& rows) {
    std::size_t n = 0;
    while (n < rows.size() && !shell::trim(rows[n][0]).empty()) ++n;
    return n;
}
// Both row types are instantiated explicitly because the template is defined here, not in the
// header.
template std::size_t topicExtent(const std::vector<PubRow>&);
template std::size_t topicExtent(const std::vector<SubRow>&);

bool Error_In_Topic_Template(std::string_view text) {
    // "$x$" holds two and passes; "a$b" holds one and is refused.
    return std::count(text.begin(), text.end(), '$') % 2 != 0;
}

int firstBadTemplateRow(const TopicData& data) {
    const std::size_t extent = topicExtent(data.pub);
    for (std::size_t r = 0; r < extent; ++r)
        if (Error_In_Topic_Template(shell::trim(data.pub[r][PubTemplate - 1]))) return static_cast<int>(r) + 1;
    return 0;
}

std::string topicDocument(const TopicData& data) {
    pugi::xml_document doc;
    pugi::xml_node root = shell::startProjectDocument(doc, "MQTT_Set_Topic");
    writeRows(root.append_child("MQTT_Publish"), pubFields(), data.pub);
    writeRows(root.append_child("MQTT_Subscribe"), subFields(), data.sub);
    root.append_child("MQTT_Options").append_child("Option_Allow_CR_LF").text().set(data.allowCrLf ? "Y" : "N");
    return shell::serializeXml(doc);
}

std::string saveTopicFile(const TopicData& data, const std::filesystem::path& file) {
    return platform::writeFileAtomic(file, topicDocument(data), platform::kSharedFileMode, platform::folderOfFile(file));
}

} // namespace tessarel::mqtt

namespace tessarel::mqtt {

std::string checkTopicFile(const std::filesystem::path& file, int workingMode, const shell::LanguageTable& texts) {
    TopicLoad load = loadTopicFile(file);
    if (!load.error.empty()) return load.error;
    keepTableRows(load.data, workingMode);
    const int row = firstBadTemplateRow(load.data);
    // The message is the 1-based row number placed between two texts of the language table.
    return row == 0 ? std::string() : texts[751] + std::to_string(row) + texts[778];
}

std::string resaveTopicFile(const std::filesystem::path& file, int workingMode, int& dropped) {
    dropped = 0;
    TopicLoad load = loadTopicFile(file);
    // Without a file nothing is written, and dropped stays 0.
    if (!load.fileExists) return {};
    if (!load.error.empty()) return load.error;
    const std::size_t before = load.data.pub.size();
    keepTableRows(load.data, workingMode);
    // The count is taken against the extent, because the extent is what the save writes. For
    // example, five publish rows in mode 1 with a non-blank first topic keep one row, so dropped
    // is 4.
    dropped = static_cast<int>(before - topicExtent(load.data.pub));
    return saveTopicFile(load.data, file);
}

} // namespace tessarel::mqtt
