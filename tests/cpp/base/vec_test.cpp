// Vec against std::vector as a model: the same operations give the same elements, for an element
// type moved as bytes and for one with its own moves; every element made is ended exactly once.
// Growth past what an allocation can hold is a panic that leaves the Vec as it was, appending a
// Vec's own elements survives the move to new storage, and a bad index stops the process in this
// build (base/bounds.h).
#include "base/vec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/slice.h"

namespace kelp {
namespace {

template <class T>
std::vector<T> as_std(const Vec<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

// Random pushes, front and middle inserts, appends, resizes, pops, clears, copies, moves and
// reserves, checked against the model after each step.
template <class T, class Make>
void run_against_model(Make make) {
  std::mt19937 random(11);
  Vec<T> v;
  std::vector<T> model;
  for (int step = 0; step < 3000; ++step) {
    T value = make(step);
    switch (random() % 12) {
      case 0: case 1: case 2: case 3:
        v.push_back(value);
        model.push_back(value);
        break;
      case 4: {
        std::size_t at = model.empty() ? 0 : random() % (model.size() + 1);
        v.insert(at, value);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), value);
        break;
      }
      case 5:
        if (!model.empty()) {
          v.pop_back();
          model.pop_back();
        }
        break;
      case 6:
        v.emplace_back() = value;
        model.push_back(value);
        break;
      case 7: {
        Vec<T> copy = v;  // the copy must not share storage with the original
        copy.push_back(value);
        v = std::move(copy);
        model.push_back(value);
        break;
      }
      case 8:
        if (!model.empty()) {
          std::size_t from = random() % model.size();
          v.push_back(v[from]);  // an element of the same Vec, which may move as it grows
          model.push_back(model[from]);
        }
        break;
      case 9: {
        const T run[3] = {value, make(step + 1), value};
        std::size_t count = random() % 4;
        v.append(run, count);
        model.insert(model.end(), run, run + count);
        break;
      }
      case 10: {
        std::size_t n = random() % (model.size() + 8);
        v.resize(n);
        model.resize(n);
        break;
      }
      default:
        if (random() % 50 == 0) {
          v.clear();
          model.clear();
        } else {
          v.reserve(v.size() + random() % 40);
        }
    }
    ASSERT_EQ(as_std(v), model) << "step " << step;
  }
}

TEST(Vec, MatchesTheStandardVectorForBytesAndForOwnedElements) {
  run_against_model<std::uint32_t>([](int i) { return static_cast<std::uint32_t>(i * 7); });
  // Long enough to live outside the string's inline buffer, so a byte move would corrupt it.
  run_against_model<std::string>([](int i) { return std::to_string(i) + std::string(20, 'x'); });
}

struct Counted {
  static inline int alive = 0;
  int value = 0;
  Counted() { ++alive; }
  explicit Counted(int v) : value(v) { ++alive; }
  Counted(const Counted& o) : value(o.value) { ++alive; }
  Counted(Counted&& o) noexcept : value(o.value) { ++alive; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { --alive; }
};

TEST(Vec, EndsEveryElementOnceThroughGrowthInsertsResizesAndMoves) {
  {
    Vec<Counted> v;
    for (int i = 0; i < 100; ++i) v.push_back(Counted(i));
    v.insert(0, Counted(-1));
    v.insert(50, Counted(-2));
    v.emplace_back().value = 7;
    EXPECT_EQ(Counted::alive, 103);
    Vec<Counted> copy = v;
    EXPECT_EQ(Counted::alive, 206);
    Vec<Counted> moved = std::move(copy);
    EXPECT_EQ(Counted::alive, 206);
    EXPECT_EQ(moved[0].value, -1);
    EXPECT_EQ(moved[50].value, -2);
    EXPECT_EQ(moved[51].value, 49);
    EXPECT_EQ(moved.back().value, 7);
    v.resize(110);
    EXPECT_EQ(Counted::alive, 213);
    v.resize(5);
    EXPECT_EQ(Counted::alive, 108);
    v.pop_back();
    v.clear();
    EXPECT_EQ(Counted::alive, 103);
  }
  EXPECT_EQ(Counted::alive, 0);
}

// Each case asks for more elements than PTRDIFF_MAX bytes can hold, directly or because the
// count wraps when added to the size.
TEST(Vec, GrowthPastAnyAllocationIsAPanicThatKeepsTheElements) {
  constexpr std::size_t kMax = SIZE_MAX;
  const std::uint64_t words[] = {1, 2, 3};
  struct Case {
    const char* name;
    std::function<void(Vec<std::uint64_t>&)> grow;
  };
  const Case cases[] = {
      {"reserve 2^61 words (2^64 bytes)", [](Vec<std::uint64_t>& v) { v.reserve(std::size_t{1} << 61); }},
      {"reserve 2^60 words, one byte past PTRDIFF_MAX", [](Vec<std::uint64_t>& v) { v.reserve(std::size_t{1} << 60); }},
      {"reserve SIZE_MAX", [](Vec<std::uint64_t>& v) { v.reserve(kMax); }},
      {"resize SIZE_MAX", [](Vec<std::uint64_t>& v) { v.resize(kMax); }},
      {"append a count that wraps the size", [&](Vec<std::uint64_t>& v) { v.append(words, kMax - v.size() + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec<std::uint64_t> v{7, 8, 9};
    try {
      c.grow(v);
      ADD_FAILURE() << "no panic";
    } catch (const Panic& panic) {
      EXPECT_NE(panic.message.find("more than an allocation can hold"), std::string::npos) << panic.message;
    }
    EXPECT_EQ(as_std(v), (std::vector<std::uint64_t>{7, 8, 9}));
  }
  // Bytes, where doubling the capacity up to the count would wrap; and elements with their own moves.
  Vec<char> bytes;
  EXPECT_THROW(bytes.reserve((std::size_t{1} << 63) + 1), Panic);
  Vec<std::string> strings{std::string(30, 's')};
  EXPECT_THROW(strings.reserve(kMax / 8), Panic);
  EXPECT_EQ(strings[0], std::string(30, 's'));
}

// Appending or pushing a Vec's own elements when that grows it: the source moves with the rest.
template <class T, class Make>
void check_self_append(Make make) {
  struct Case {
    const char* name;
    std::size_t from, count;  // the run appended, [from, from + count) of the Vec
  };
  for (std::size_t size : {4u, 16u, 5u}) {  // full at 4 and 16, room to spare at 5
    const Case cases[] = {{"the whole Vec", 0, size}, {"its end", size - 2, 2}, {"its first element", 0, 1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " of " << size);
      Vec<T> v;
      std::vector<T> model;
      for (std::size_t i = 0; i < size; ++i) v.push_back(make(i)), model.push_back(make(i));
      v.append(v.data() + c.from, c.count);
      std::vector<T> run(model.begin() + static_cast<std::ptrdiff_t>(c.from),
                         model.begin() + static_cast<std::ptrdiff_t>(c.from + c.count));
      model.insert(model.end(), run.begin(), run.end());
      EXPECT_EQ(as_std(v), model);
      if constexpr (std::is_trivially_copyable_v<T>) {
        v.push_bytes(v.back());
        model.push_back(model.back());
        EXPECT_EQ(as_std(v), model);
      }
    }
  }
}

TEST(Vec, AppendingItsOwnElementsSurvivesGrowth) {
  check_self_append<std::uint32_t>([](std::size_t i) { return static_cast<std::uint32_t>(i * 3 + 1); });
  check_self_append<std::string>([](std::size_t i) { return std::to_string(i) + std::string(30, 'y'); });
  Vec<std::uint32_t> pushed{1, 2, 3, 4};  // full: pushing its own element by value moves it first
  pushed.push_back(pushed[0]);
  pushed.insert(0, pushed[4]);
  EXPECT_EQ(as_std(pushed), (std::vector<std::uint32_t>{1, 1, 2, 3, 4, 1}));
}

// Every read past the elements stops the process with what was read.
TEST(VecDeathTest, BadIndexesStopTheProcess) {
#ifndef KELP_BOUNDS_CHECKS
  GTEST_SKIP() << "built without KELP_BOUNDS_CHECKS";
#else
  struct Case {
    const char* message;
    std::function<void()> read;
  };
  static Vec<int> three{1, 2, 3};
  static Vec<int> none;
  static int array[2] = {5, 6};
  const Case cases[] = {
      {"Vec\\[\\]: index 3 of 3 elements", [] { (void)three[3]; }},
      {"Vec\\[\\]: index 0 of 0 elements", [] { (void)std::as_const(none)[0]; }},
      {"Vec::back: index 0 of 0", [] { (void)none.back(); }},
      {"Vec::front: index 0 of 0", [] { (void)std::as_const(none).front(); }},
      {"Vec::pop_back: index 0 of 0", [] { none.pop_back(); }},
      {"Vec::insert: index 5 of 4", [] { three.insert(5, 0); }},
      {"Slice\\[\\]: index 2 of 2", [] { (void)Slice<int>(array)[2]; }},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.read(), std::string("kelp-macros: bounds check failed: ") + c.message);
  EXPECT_EQ(three.size(), 3u);
#endif
}

}  // namespace
}  // namespace kelp
