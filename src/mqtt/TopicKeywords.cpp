#include "mqtt/TopicKeywords.h"

#include <vector>

namespace tessarel::mqtt {

std::string Radio_Address_Text(std::uint32_t address) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, address >>= 4) text[static_cast<std::size_t>(i)] = kDigits[address & 0xF];
    return text;
}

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

// One level of a topic against one level of its template, a keyword standing
// for any run of characters (a level holds no "/"). The classic wildcard walk:
// on a mismatch only the latest keyword takes one character more, so a topic
// from the network costs at most its length times the template's, never an
// exponential search.
struct Star {
    TKeyword keyword;
    std::size_t from = 0, to = 0; // what it stands for in the level
};

bool matchLevel(std::string_view t, std::string_view s, std::vector<Star>& stars) {
    stars.clear();
    std::size_t ti = 0, si = 0;
    std::size_t resumeT = std::string_view::npos, resumeS = 0; // after the latest keyword
    while (si < s.size()) {
        if (ti < t.size()) {
            if (const auto k = Keyword_At(t.substr(ti))) {
                stars.push_back({*k, si, si});
                ti += Keyword_Names[static_cast<std::size_t>(*k)].size();
                resumeT = ti;
                resumeS = si;
                continue;
            }
            if (t[ti] == s[si]) {
                ++ti;
                ++si;
                continue;
            }
        }
        if (resumeT == std::string_view::npos) return false;
        // The latest keyword takes one character more.
        ti = resumeT;
        si = ++resumeS;
        stars.back().to = si;
    }
    while (ti < t.size()) { // what is left may only be keywords, standing for nothing
        const auto k = Keyword_At(t.substr(ti));
        if (!k) return false;
        stars.push_back({*k, si, si});
        ti += Keyword_Names[static_cast<std::size_t>(*k)].size();
    }
    return true;
}

} // namespace

bool Topic_Matches(std::string_view topicTemplate, std::string_view topic, std::string* primary, std::string* secondary) {
    std::optional<std::string_view> p, q; // the first of each
    std::vector<Star> stars;
    while (true) {
        const std::size_t te = topicTemplate.find('/'), se = topic.find('/');
        if ((te == std::string_view::npos) != (se == std::string_view::npos)) return false;
        const std::string_view level = topic.substr(0, se);
        if (!matchLevel(topicTemplate.substr(0, te), level, stars)) return false;
        for (const Star& star : stars) {
            auto& first = star.keyword == TKeyword::Primary ? p : q;
            if ((star.keyword == TKeyword::Primary || star.keyword == TKeyword::Secondary) && !first)
                first = level.substr(star.from, star.to - star.from);
        }
        if (te == std::string_view::npos) break;
        topicTemplate.remove_prefix(te + 1);
        topic.remove_prefix(se + 1);
    }
    if (primary) *primary = std::string(p.value_or(std::string_view()));
    if (secondary) *secondary = std::string(q.value_or(std::string_view()));
    return true;
}

} // namespace tessarel::mqtt
