// The lock that notices an abandoned holder.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sys/lock.h"

namespace kelp {
namespace {

TEST(Guarded, AHolderUnwoundByAnExceptionEmptiesTheValueForTheNext) {
  Guarded<std::map<std::string, int>> map;
  map.lock()->emplace("a", 1);
  {
    auto m = map.lock();
    EXPECT_FALSE(m.found_abandoned());
    EXPECT_EQ(m->size(), 1u);
  }
  try {
    auto m = map.lock();
    m->emplace("b", 2);
    throw std::runtime_error("panic");
  } catch (const std::runtime_error&) {
  }
  {
    auto m = map.lock();
    EXPECT_TRUE(m.found_abandoned());
    EXPECT_TRUE(m->empty());
    m->emplace("c", 3);
  }
  auto m = map.lock();
  EXPECT_FALSE(m.found_abandoned());
  EXPECT_EQ(m->size(), 1u);
}

// Taking the lock inside a destructor that runs during unwinding is not an abandonment.
TEST(Guarded, LockTakenWhileAnExceptionIsAlreadyInFlight) {
  Guarded<int> value(5);
  struct UsesLockOnUnwind {
    Guarded<int>* v;
    ~UsesLockOnUnwind() { *v->lock() += 1; }
  };
  try {
    UsesLockOnUnwind u{&value};
    throw 1;
  } catch (int) {
  }
  auto v = value.lock();
  EXPECT_FALSE(v.found_abandoned());
  EXPECT_EQ(*v, 6);
}

TEST(Guarded, SerialisesHolders) {
  Guarded<long> counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) *counter.lock() += 1;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(*counter.lock(), 80000);
}

}  // namespace
}  // namespace kelp
