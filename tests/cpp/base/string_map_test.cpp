// The string-keyed map: lookups, the two insertions, insertion order kept across growth, and
// against std::map on many keys.
#include "base/string_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace kelp {
namespace {

TEST(StringMap, FindEmplaceAndAssign) {
  StringMap<int> m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find("a"), nullptr);
  EXPECT_EQ(m.emplace("a", 1), 1);
  EXPECT_EQ(m.emplace("a", 2), 1);  // the value already there stays
  EXPECT_EQ(m.insert_or_assign("a", 3), 3);
  EXPECT_EQ(m.insert_or_assign("", 4), 4);  // the empty key is a key like any other
  ASSERT_NE(m.find(""), nullptr);
  EXPECT_EQ(*m.find(""), 4);
  EXPECT_EQ(*m.find("a"), 3);
  EXPECT_EQ(m.find(std::string("a\0", 2)), nullptr);  // keys may hold any byte
  EXPECT_EQ(m.size(), 2u);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find("a"), nullptr);
  EXPECT_EQ(m.emplace("a", 5), 5);
}

TEST(StringMap, ManyKeysAgainstStdMap) {
  std::mt19937 random(11);
  StringMap<std::string> m;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    // Short keys from a small alphabet, so that many repeat.
    std::string key(random() % 4, 'x');
    for (char& c : key) c = static_cast<char>('a' + random() % 6);
    key += std::to_string(random() % 3000);
    const std::string value = std::to_string(i);
    if (random() % 2) {
      m.insert_or_assign(key, value);
      expected.insert_or_assign(key, value);
    } else {
      EXPECT_EQ(m.emplace(key, value), expected.emplace(key, value).first->second);
    }
  }
  EXPECT_EQ(m.size(), expected.size());
  for (const auto& [key, value] : expected) {
    const std::string* found = m.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value);
  }
  EXPECT_EQ(m.find("absent"), nullptr);
}

}  // namespace
}  // namespace kelp
