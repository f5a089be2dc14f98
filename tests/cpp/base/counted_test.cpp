// The shared owner: one value for all copies, freed with the last; copies on many threads at
// once (run under ThreadSanitizer too).
#include "base/counted.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kelp {
namespace {

struct Tracked {
  explicit Tracked(int* destroyed) : destroyed(destroyed) {}
  Tracked(const Tracked&) = delete;
  ~Tracked() { ++*destroyed; }
  int* destroyed;
  std::string text = "value";
};

TEST(Counted, TheLastOwnerFreesTheValueOnce) {
  int destroyed = 0;
  {
    Counted<Tracked> a = Counted<Tracked>::make(&destroyed);
    Counted<Tracked> b = a;
    EXPECT_EQ(a.get(), b.get());
    Counted<Tracked> c = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(c.get(), b.get());
    b = Counted<Tracked>();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(c->text, "value");
    const Counted<Tracked>& same = c;
    c = same;  // assigning an owner to itself keeps the value
    EXPECT_EQ((*c).text, "value");
  }
  EXPECT_EQ(destroyed, 1);
  Counted<const Tracked> empty;
  EXPECT_EQ(empty.get(), nullptr);
}

TEST(Counted, CopiesOnManyThreads) {
  int destroyed = 0;
  {
    const Counted<Tracked> shared = Counted<Tracked>::make(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([shared] {
        for (int i = 0; i < 10000; ++i) {
          Counted<Tracked> copy = shared;
          Counted<Tracked> moved = std::move(copy);
          EXPECT_EQ(moved->text.size(), 5u);
        }
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace kelp
