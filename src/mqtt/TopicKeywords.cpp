#include "mqtt/TopicKeywords.h"

namespace tessarel::mqtt {

std::optional<TKeyword> Keyword_At(std::string_view text) {
    if (text.size() < 5 || text[0] != '$') return std::nullopt;
    for (std::size_t k = 0; k < Keyword_Count; ++k)
        if (text.starts_with(Keyword_Names[k])) return static_cast<TKeyword>(k);
    return std::nullopt;
}

void Expand_Keywords(std::string_view text, const TKeywordValues& values, std::string& out) {
    std::size_t from = 0;
    for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at)) {
        if (const auto k = Keyword_At(text.substr(at))) {
            out.append(text.substr(from, at - from));
            out.append(values[*k]);
            at += Keyword_Names[static_cast<std::size_t>(*k)].size();
            from = at;
        } else {
            ++at;
        }
    }
    out.append(text.substr(from));
}

std::string Topic_Filter(std::string_view topicTemplate) {
    std::string filter;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = topicTemplate.find('/', start);
        const std::string_view level = topicTemplate.substr(start, end == std::string_view::npos ? end : end - start);
        bool keyword = false;
        for (std::size_t at = level.find('$'); at != std::string_view::npos && !keyword; at = level.find('$', at + 1))
            keyword = Keyword_At(level.substr(at)).has_value();
        filter.append(keyword ? std::string_view("+") : level);
        if (end == std::string_view::npos) break;
        filter.push_back('/');
        start = end + 1;
    }
    return filter;
}

namespace {

bool matchFrom(std::string_view t, std::string_view topic, std::string* primary, std::string* secondary) {
    while (!t.empty()) {
        if (const auto k = Keyword_At(t)) {
            const std::string_view rest = t.substr(Keyword_Names[static_cast<std::size_t>(*k)].size());
            // A keyword stands for any text of one level: try the shortest first.
            const std::size_t limit = std::min(topic.find('/'), topic.size());
            for (std::size_t n = 0; n <= limit; ++n) {
                if (matchFrom(rest, topic.substr(n), primary, secondary)) {
                    if (*k == TKeyword::Primary && primary) *primary = std::string(topic.substr(0, n));
                    if (*k == TKeyword::Secondary && secondary) *secondary = std::string(topic.substr(0, n));
                    return true;
                }
            }
            return false;
        }
        if (topic.empty() || topic.front() != t.front()) return false;
        t.remove_prefix(1);
        topic.remove_prefix(1);
    }
    return topic.empty();
}

} // namespace

bool Topic_Matches(std::string_view topicTemplate, std::string_view topic, std::string* primary, std::string* secondary) {
    return matchFrom(topicTemplate, topic, primary, secondary);
}

} // namespace tessarel::mqtt
