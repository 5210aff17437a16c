#pragma once
// The topic table of a project and its file "MQTT_Set_Topic.xml": publish
// topics (15 fields each), the subscribe topics this converter carries
// unchanged (13 fields), and the option that allows line breaks in templates.
#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::mqtt {

inline constexpr int kTopicRows = 1024;

// One field of a row: its file attribute, the text a missing optional
// attribute reads as, and whether the row cannot be read without it.
struct TopicField {
    std::string_view attribute;
    std::string_view missing;
    bool required = false;
};

inline constexpr std::size_t kPubFieldCount = 15;
inline constexpr std::size_t kSubFieldCount = 13;

// Publish fields in column order (column = index + 1).
std::span<const TopicField, kPubFieldCount> pubFields();
// Subscribe fields in column order.
std::span<const TopicField, kSubFieldCount> subFields();

// Publish columns (1-based, column 0 is the row number).
enum PubColumn {
    PubTopic = 1, PubRetained, PubQoS, PubDataType, PubDimension, PubPosition, PubIPAddress,
    PubFormatHex, PubInputTemplate, PubTemplate, PubOnChange, PubOnCMD, PubOnTimer, PubTime, PubMnemonic,
};

using PubRow = std::array<std::string, kPubFieldCount>;
using SubRow = std::array<std::string, kSubFieldCount>;

struct TopicData {
    std::vector<PubRow> pub; // the rows as read, before any extent rule
    std::vector<SubRow> sub;
    bool allowCrLf = false;
};

// Publish rows the table holds in a working mode: 1024 in Standard Mode, 1 otherwise.
int pubCapacity(int workingMode);

// The rows of a file that the topic window keeps in `workingMode`: as many
// publish rows as the mode allows, at most 1024 subscribe rows.
void keepTableRows(TopicData& data, int workingMode);

struct TopicLoad {
    TopicData data;
    bool fileExists = false;
    // Why the file cannot be loaded (not a file that may be read, not
    // well-formed, a group or a required attribute missing); empty when it loaded.
    std::string error;
};

// Loads the file; a missing file gives empty tables.
TopicLoad loadTopicFile(const std::filesystem::path& file);

// Number of rows before the first row whose Topic is empty after trimming.
template <class Row> std::size_t topicExtent(const std::vector<Row>& rows);

// True when the trimmed text holds an odd number of "$".
bool Error_In_Topic_Template(std::string_view text);

// 1-based number of the first publish row of the extent whose template is
// refused; 0 when none is.
int firstBadTemplateRow(const TopicData& data);

// The document as saved: the rows of each table's extent.
std::string topicDocument(const TopicData& data);
std::string saveTopicFile(const TopicData& data, const std::filesystem::path& file);

} // namespace tessarel::mqtt

namespace tessarel::shell { class LanguageTable; }

namespace tessarel::mqtt {

// The check the topic window runs before saving, on the rows of a project's
// topic file that the window keeps in `workingMode`: the message of the
// first refused row, or why the file cannot be loaded; empty when it passes
// or does not exist.
std::string checkTopicFile(const std::filesystem::path& file, int workingMode, const shell::LanguageTable& texts);

// Rewrites a topic file as the window's OK would in `workingMode`, without
// the check. `dropped` gets the number of publish rows of the file that the
// rewritten file no longer holds. Empty on success or when there is no file.
std::string resaveTopicFile(const std::filesystem::path& file, int workingMode, int& dropped);

} // namespace tessarel::mqtt
