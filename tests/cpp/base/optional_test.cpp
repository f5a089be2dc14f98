// Optional for a byte-copied value and for one that owns memory: copies, moves, resets and
// replacements keep the right value, and reading an empty one is a panic rather than a crash.
#include "base/optional.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

namespace kelp {
namespace {

static_assert(std::is_trivially_copyable_v<Optional<int>>, "a byte-copied value stays byte-copied");

template <class T>
void check_value_semantics(const T& a, const T& b) {
  Optional<T> empty;
  EXPECT_FALSE(empty.has_value());
  EXPECT_TRUE(empty == std::nullopt);
  Optional<T> x = a;
  Optional<T> copy = x;
  EXPECT_TRUE(copy == a);
  Optional<T> moved = std::move(copy);
  EXPECT_TRUE(moved == a);
  moved = empty;
  EXPECT_FALSE(moved);
  moved.emplace(b);
  EXPECT_TRUE(moved == b);
  moved.emplace(a);  // replaces the held value
  EXPECT_TRUE(moved == x);
  x = std::nullopt;
  EXPECT_FALSE(x.has_value());
  EXPECT_FALSE(x == moved);
  x = moved;
  EXPECT_EQ(*x, a);
}

TEST(Optional, HoldsReplacesAndDropsValues) {
  check_value_semantics<int>(3, 4);
  // Longer than the string's inline buffer, so a byte copy would share or lose its memory.
  check_value_semantics<std::string>(std::string(40, 'a'), std::string(50, 'b'));
}

TEST(Optional, ReadingAnEmptyOneIsAnInternalErrorPanic) {
  Optional<std::string> empty;
  EXPECT_THROW((void)empty.value(), Panic);
  EXPECT_THROW((void)empty->size(), Panic);
  Optional<int> none;
  EXPECT_THROW((void)*none, Panic);
}

}  // namespace
}  // namespace kelp
