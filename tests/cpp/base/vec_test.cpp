// Vec against std::vector as a model: the same operations give the same elements, for an element
// type moved as bytes and for one with its own moves; every element made is ended exactly once.
#include "base/vec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace kelp
