// The byte-moving stable sort and the sorted-vector helpers, against the standard library's.
#include "base/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace kelp {
namespace {

struct Pair {
  std::uint32_t key;
  std::uint32_t position;  // in the input, to see that equal keys keep their order
  bool operator==(const Pair&) const = default;
};

bool by_key(const Pair& a, const Pair& b) { return a.key < b.key; }

template <class T>
std::vector<T> to_std(const Vec<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

TEST(Sort, MatchesTheStandardStableSortOnEveryLengthAndKeyRange) {
  std::mt19937 random(7);
  // Lengths around the run widths (powers of two) and key ranges from all-equal to distinct.
  for (std::size_t n : {0, 1, 2, 3, 7, 8, 9, 31, 32, 33, 100, 1000, 4097}) {
    for (std::uint32_t keys : {1u, 3u, 1000000u}) {
      Vec<Pair> v;
      for (std::size_t i = 0; i < n; ++i) v.push_back({static_cast<std::uint32_t>(random() % keys), static_cast<std::uint32_t>(i)});
      std::vector<Pair> expected = to_std(v);
      std::stable_sort(expected.begin(), expected.end(), by_key);
      stable_sort(v, by_key);
      EXPECT_EQ(to_std(v), expected) << "n = " << n << ", keys = " << keys;
    }
  }
}

TEST(Sort, SortedInputAndReversedInputStayStable) {
  Vec<Pair> ascending, descending;
  for (std::uint32_t i = 0; i < 500; ++i) {
    ascending.push_back({i / 3, i});
    descending.push_back({(499 - i) / 3, i});
  }
  for (Vec<Pair>* v : {&ascending, &descending}) {
    std::vector<Pair> expected = to_std(*v);
    std::stable_sort(expected.begin(), expected.end(), by_key);
    stable_sort(*v, by_key);
    EXPECT_EQ(to_std(*v), expected);
  }
}

TEST(Sort, SortedNamesHelpers) {
  Vec<std::string_view> names = {"b", "a", "c", "a", "b", "b"};
  sort_unique(names);
  EXPECT_EQ(to_std(names), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(lower_bound_index(names, std::string_view("b")), 1u);
  EXPECT_EQ(lower_bound_index(names, std::string_view("bb")), 2u);
  EXPECT_EQ(lower_bound_index(names, std::string_view("z")), 3u);
  EXPECT_TRUE(sorted_contains(names, std::string_view("c")));
  EXPECT_FALSE(sorted_contains(names, std::string_view("")));
  EXPECT_FALSE(sorted_contains(names, std::string_view("d")));
  Vec<std::string_view> none;
  sort_unique(none);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(sorted_contains(none, std::string_view("a")));
}

}  // namespace
}  // namespace kelp
