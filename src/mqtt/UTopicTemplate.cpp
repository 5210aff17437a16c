/*
 * Edits one topic-table cell in a multi-line editor, beside a list of the keywords that fit that
 * cell. Before showing the window, the caller sets TopicTemplate, Working_Mode and Pub_Sub and
 * calls setCellText. FormShow, run on show, picks the caption, the description and the keyword
 * list from those inputs. After OK, the caller reads cellText. The two text methods turn the
 * cell's CR LF line ends into bare line feeds and back.
 */
#include "mqtt/UTopicTemplate.h"

#include "mqtt/TopicKeywords.h"

#include <array>

#include <span>

namespace tessarel::mqtt {
namespace {

struct Keyword {
    std::string_view keyword;
    int description;
};

// The descriptions of the keywords, in the order of Keyword_Names.
constexpr int kKeywordTexts[Keyword_Count] = {1724, 1725, 1730, 1731, 1732, 1733, 1734, 1727, 1728,
                                              1729, 1737, 1738, 1735, 1736, 1739, 1740, 1771};
// Built at compile time from Keyword_Names and kKeywordTexts, so the list follows TKeyword order.
constexpr auto kStandardTemplate = [] {
    std::array<Keyword, Keyword_Count> list{};
    for (std::size_t i = 0; i < Keyword_Count; ++i) list[i] = {Keyword_Names[i], kKeywordTexts[i]};
    return list;
}();
// Topic cells offer only the two address keywords, and raw templates offer only $VALUE$.
constexpr Keyword kStandardTopic[] = {{"$PRIMARY$", 1724}, {"$SECONDARY$", 1725}};
constexpr Keyword kRawTemplate[] = {{"$VALUE$", 1723}};

constexpr int kRawMode = 1;

constexpr shell::ControlText kTexts[] = {
    {"", 1700},
    {"L_SW_Desc", 1702},
    {"L_List_Keywords", 1704},
    {"Btn_OK", 1707},
    {"Btn_Cancel", 1708},
};

} // namespace

TFTopicTemplate::TFTopicTemplate(shell::Shell& s)
    : Window("TFTopicTemplate", s),
      RE_TopicTemplate((addTitlePanel(8, 4, 44), add(form::Kind::Memo, "RE_TopicTemplate"))),
      L_List_Keywords(label("L_List_Keywords", 8, 236)),
      ASG_Keywords(addGrid("ASG_Keywords")),
      Btn_OK(button("Btn_OK", 427, 360, 96, 28)),
      Btn_Cancel(button("Btn_Cancel", 531, 360, 96, 28)) {
    clientWidth = 635;
    clientHeight = 396;
    border = form::Border::Sizeable;
    RE_TopicTemplate.bounds = {8, 72, 619, 156};
    RE_TopicTemplate.anchors = form::AnchorLeft | form::AnchorTop | form::AnchorRight | form::AnchorBottom;
    L_List_Keywords.anchors = form::AnchorLeft | form::AnchorBottom;
    ASG_Keywords.bounds = {8, 252, 619, 100};
    ASG_Keywords.anchors = form::AnchorLeft | form::AnchorRight | form::AnchorBottom;
    ASG_Keywords.fixedCols = 0;
    ASG_Keywords.resize(2, 2);
    ASG_Keywords.column(0).width = 200;
    ASG_Keywords.column(1).width = 380;
    ASG_Keywords.column(1).editor = form::CellEditor::None;
    Btn_OK.anchors = Btn_Cancel.anchors = form::AnchorRight | form::AnchorBottom;
    Btn_OK.onClick = [this] { Btn_OKClick(); };
    setCancel(Btn_Cancel, [this] { Btn_CancelClick(); });
    onShow = [this] { FormShow(); };
    Set_Lang();
}

void TFTopicTemplate::Set_Lang() {
    applyTexts(kTexts);
    ASG_Keywords.setCell(0, 0, text(1705));
    ASG_Keywords.setCell(1, 0, text(1706));
}

void TFTopicTemplate::FormShow() {
    caption = text(TopicTemplate ? 1701 : 1700);
    L_SW_Desc->caption = text(TopicTemplate ? 1703 : 1702);
    Laod_Keywords();
    focusControl = RE_TopicTemplate.name();
}

void TFTopicTemplate::Laod_Keywords() {
    std::span<const Keyword> list;
    // Raw mode lists $VALUE$ for a template and nothing for a topic; other modes list every
    // keyword for a template and the two address keywords for a topic.
    if (Working_Mode == kRawMode) {
        if (TopicTemplate) list = kRawTemplate;
    } else {
        list = TopicTemplate ? std::span<const Keyword>(kStandardTemplate) : std::span<const Keyword>(kStandardTopic);
    }
    // The header texts are kept and written back so they survive the two resizes.
    const std::string header0 = ASG_Keywords.cell(0, 0), header1 = ASG_Keywords.cell(1, 0);
    ASG_Keywords.resize(2, 1); // drops the old rows
    // One blank row stays when the list is empty; 17 keywords give 18 rows.
    ASG_Keywords.resize(2, list.empty() ? 2 : static_cast<int>(list.size()) + 1);
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASG_Keywords.setCell(0, static_cast<int>(i) + 1, std::string(list[i].keyword));
        ASG_Keywords.setCell(1, static_cast<int>(i) + 1, text(list[i].description));
    }
    ASG_Keywords.setCell(0, 0, header0);
    ASG_Keywords.setCell(1, 0, header1);
}

void TFTopicTemplate::setCellText(const std::string& cell) {
    // The editor works with bare line feeds.
    std::string t;
    t.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", and a lone CR
        // stays.
        if (cell[i] == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') continue;
        t += cell[i];
    }
    RE_TopicTemplate.text = std::move(t);
}

std::string TFTopicTemplate::cellText() const {
    std::string t;
    const std::string& e = RE_TopicTemplate.text;
    t.reserve(e.size() + 16);
    for (std::size_t i = 0; i < e.size(); ++i) {
        // A CR goes in before each LF that lacks one: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (e[i] == '\n' && (i == 0 || e[i - 1] != '\r')) t += '\r';
        t += e[i];
    }
    return t;
}

void TFTopicTemplate::Btn_OKClick() { modalResult = form::ModalResult::OK; }
void TFTopicTemplate::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

} // namespace tessarel::mqtt
