#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "core/ordered_map.h"

using pm::core::InsertionOrderedMap;

namespace {
std::string joinKeys(const InsertionOrderedMap<std::string, int>& map) {
    std::string out;
    for (const auto& [key, value] : map) {
        out += key + "=" + std::to_string(value) + ";";
    }
    return out;
}
}  // namespace

TEST(InsertionOrderedMap, KeepsFirstInsertionOrder) {
    InsertionOrderedMap<std::string, int> map;
    map.insertOrAssign("c", 1);
    map.insertOrAssign("a", 2);
    map.insertOrAssign("b", 3);
    map.insertOrAssign("a", 4);  // assigning keeps the place
    EXPECT_EQ(joinKeys(map), "c=1;a=4;b=3;");
    EXPECT_TRUE(map.remove("c"));
    EXPECT_FALSE(map.remove("c"));
    map["c"] = 5;  // re-inserted: now last
    EXPECT_EQ(joinKeys(map), "a=4;b=3;c=5;");
    EXPECT_EQ(map.putIfAbsent("a", [] { return 9; }), 4);
    EXPECT_EQ(map.putIfAbsent("d", [] { return 9; }), 9);
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(map.find("zz"), nullptr);
    EXPECT_THROW(map.at("zz"), std::out_of_range);
}

TEST(InsertionOrderedMap, CopiesAreIndependent) {
    InsertionOrderedMap<QString, int> original{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}};
    InsertionOrderedMap<QString, int> copy = original;
    copy.insertOrAssign(QStringLiteral("x"), 10);
    copy.remove(QStringLiteral("y"));
    EXPECT_EQ(original.at(QStringLiteral("x")), 1);
    EXPECT_TRUE(original.contains(QStringLiteral("y")));
    EXPECT_EQ(copy.size(), 1u);
    copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(*copy.find(QStringLiteral("y")), 2);
}
