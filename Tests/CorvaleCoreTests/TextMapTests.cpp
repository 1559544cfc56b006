/*
 * Checks that a TextMap treats canonically equivalent keys as one key, iterates in scalar order,
 * and takes a new generation on insertOrAssign even when the stored value stays the same.
 */
#include <gtest/gtest.h>

#include "Support/TextMap.hpp"

using namespace corvale;

namespace {

TEST(TextMap, CanonicallyEquivalentKeysAreOneKey) {
    TextMap<std::string> map;
    map.insertOrAssign("caf\u00E9", "composed");
    EXPECT_EQ(*map.find("cafe\u0301"), "composed");
    map.insertOrAssign("cafe\u0301", "decomposed");
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(*map.find("caf\u00E9"), "decomposed");
    EXPECT_FALSE(map.insertIfAbsent("caf\u00E9", "ignored"));
    // Case is not folded, so this adds a second entry; the erase below removes that one and leaves
    // the first.
    EXPECT_TRUE(map.insertIfAbsent("Caf\u00E9", "other case"));
    EXPECT_EQ(map.find("CAF\u00C9"), nullptr);
    EXPECT_TRUE(map.erase("Cafe\u0301"));
    EXPECT_EQ(map.size(), 1u);
}

TEST(TextMap, IteratesInScalarOrderAndStampsEveryChange) {
    TextMap<int> map{{"b", 2}, {"\u00E9", 3}, {"a", 1}, {"B", 0}};
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    // B is U+0042, a is U+0061 and é is U+00E9, whatever order the list gave.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\u00E9"}));

    const TextMap<int> copy = map;
    EXPECT_EQ(copy.generation(), map.generation());
    EXPECT_EQ(copy, map);
    const auto before = map.generation();
    map.insertOrAssign("a", 1);
    EXPECT_NE(map.generation(), before);
    // Equality looks at the entries, not the stamp.
    EXPECT_EQ(copy, map);
    map.insertOrAssign("a", 5);
    EXPECT_FALSE(copy == map);
    EXPECT_EQ(TextMap<int>().generation(), 0u);

    TextMap<int> moved = std::move(map);
    EXPECT_EQ(moved.size(), 4u);
    EXPECT_NE(map.generation(), moved.generation()); // NOLINT(bugprone-use-after-move)
}

} // namespace
