// The storage of decoded records: the record text (fixed, inline or heap) and
// the list whose elements keep their place while it grows.
#include "decode/RecordText.h"
#include "decode/StableList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using tessarel::scan::TRecordText;
using tessarel::scan::TStableList;

namespace {

std::string expectedText(const TRecordText& t) {
    EXPECT_EQ(t.c_str()[t.size()], '\0');
    return std::string(t.data(), t.size());
}

} // namespace

TEST(RecordText, FixedTextsAreReferredToUntilChanged) {
    static constexpr char kTable[] = "Istantaneous value";
    TRecordText t = TRecordText::Fixed(kTable);
    EXPECT_TRUE(t.isFixed());
    EXPECT_EQ(t.data(), kTable);
    TRecordText copy = t;
    EXPECT_EQ(copy.data(), kTable); // copies refer to the same text
    TRecordText assigned;
    assigned = t;
    EXPECT_EQ(assigned.data(), kTable);

    // Appending makes the text the record's own, inline or on the heap.
    copy += " - Per Hour";
    EXPECT_FALSE(copy.isFixed());
    EXPECT_EQ(expectedText(copy), "Istantaneous value - Per Hour");
    TRecordText shortFixed = TRecordText::Fixed("Volume m3");
    shortFixed += " x";
    EXPECT_EQ(expectedText(shortFixed), "Volume m3 x");
    EXPECT_EQ(t, "Istantaneous value"); // the original is unchanged
    EXPECT_EQ(std::string(kTable), "Istantaneous value");

    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_FALSE(t.isFixed());
    EXPECT_TRUE(TRecordText::Fixed("").empty());
}

TEST(RecordText, OwnTextsGrowShrinkCopyAndMove) {
    struct Step {
        const char* what;
        std::string append;
    };
    // Through the inline limit and well beyond it, one piece at a time.
    const std::vector<Step> steps{
        {"empty", ""}, {"short", "$04"}, {"inline full", std::string(20, 'a')},
        {"to the heap", "b"}, {"long", std::string(500, 'c')}, {"more", "\xC2\xB0" "C"},
    };
    TRecordText t;
    std::string model;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        t.append(s.append);
        model += s.append;
        EXPECT_EQ(expectedText(t), model);
        EXPECT_EQ(t.size(), model.size());

        TRecordText copy(t);
        EXPECT_EQ(expectedText(copy), model);
        if (!model.empty()) {
            EXPECT_NE(copy.data(), t.data());
        }
        TRecordText moved(std::move(copy));
        EXPECT_EQ(expectedText(moved), model);
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from text is empty
        TRecordText target = TRecordText::Fixed("old");
        target = std::move(moved);
        EXPECT_EQ(expectedText(target), model);
    }

    // The text appended to itself, and a shorter text assigned over a long one.
    t = std::string_view("abcdefghij");
    t.append(t.view());
    EXPECT_EQ(expectedText(t), "abcdefghijabcdefghij");
    t.append(t.view());
    EXPECT_EQ(expectedText(t), "abcdefghijabcdefghijabcdefghijabcdefghij");
    t = t.view().substr(5, 3);
    EXPECT_EQ(expectedText(t), "fgh");
    t = std::string(300, 'z');
    t = std::string_view("short again");
    EXPECT_EQ(expectedText(t), "short again");
    t.clear();
    EXPECT_EQ(expectedText(t), "");
}

TEST(RecordText, ReadsAndComparesAsText) {
    TRecordText a(std::string_view("Volume m3"));
    EXPECT_EQ(a, "Volume m3");
    EXPECT_EQ("Volume m3", a);
    EXPECT_EQ(a, std::string("Volume m3"));
    EXPECT_NE(a, "Volume");
    EXPECT_EQ(a, TRecordText::Fixed("Volume m3"));
    EXPECT_EQ("Type = " + a, "Type = Volume m3");
    EXPECT_EQ(a + " (U0)", "Volume m3 (U0)");
    EXPECT_EQ(a.substr(7), "m3");
    EXPECT_EQ(a.str(), "Volume m3");
    std::ostringstream out;
    out << a;
    EXPECT_EQ(out.str(), "Volume m3");
}

TEST(StableList, ElementsKeepTheirPlaceWhileTheListGrows) {
    TStableList<std::string> list;
    std::vector<const std::string*> places;
    for (int i = 0; i < 5000; ++i) {
        places.push_back(&list.emplace_back(std::to_string(i)));
        ASSERT_EQ(list.size(), static_cast<std::size_t>(i + 1));
    }
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(&list[static_cast<std::size_t>(i)], places[static_cast<std::size_t>(i)]) << i;
        ASSERT_EQ(list[static_cast<std::size_t>(i)], std::to_string(i));
    }
    EXPECT_EQ(list.front(), "0");
    EXPECT_EQ(list.back(), "4999");
    EXPECT_THROW((void)list.at(5000), std::out_of_range);

    // Iterators in order, random access and with the standard algorithms.
    std::size_t n = 0;
    for (const auto& s : list) EXPECT_EQ(s, std::to_string(n++));
    EXPECT_EQ(n, 5000u);
    EXPECT_EQ(list.end() - list.begin(), 5000);
    EXPECT_EQ(*(list.begin() + 1234), "1234");
    EXPECT_EQ(std::find(list.begin(), list.end(), "4321") - list.begin(), 4321);

    // A copy has its own elements; a move takes them along, places included.
    TStableList<std::string> copy = list;
    ASSERT_EQ(copy.size(), 5000u);
    EXPECT_NE(&copy[10], &list[10]);
    EXPECT_EQ(copy[10], "10");
    TStableList<std::string> moved = std::move(list);
    EXPECT_EQ(&moved[4999], places[4999]);
    EXPECT_TRUE(list.empty()); // NOLINT(bugprone-use-after-move)

    // Cleared, the list fills its kept blocks again from the start.
    const std::string* first = &moved[0];
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(&moved.emplace_back("again"), first);
    moved.pop_back();
    EXPECT_TRUE(moved.empty());
}

TEST(StableList, DestroysEveryElementOnce) {
    auto counter = std::make_shared<int>(0);
    {
        TStableList<std::shared_ptr<int>> list;
        for (int i = 0; i < 100; ++i) list.push_back(counter);
        EXPECT_EQ(counter.use_count(), 101);
        list.clear();
        EXPECT_EQ(counter.use_count(), 1);
        for (int i = 0; i < 40; ++i) list.push_back(counter);
        EXPECT_EQ(counter.use_count(), 41);
    }
    EXPECT_EQ(counter.use_count(), 1);
    // Lists made and dropped on other threads, with blocks kept there and here.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([counter] {
            for (int round = 0; round < 50; ++round) {
                TStableList<std::shared_ptr<int>> list;
                for (int i = 0; i < 1 + round; ++i) list.push_back(counter);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.use_count(), 1);
}
