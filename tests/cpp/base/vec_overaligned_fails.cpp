// Compiled by CTest, which expects Vec's refusal of an element type aligned past std::max_align_t:
// its storage comes from malloc, which aligns no further.
#include <cstddef>

#include "base/vec.h"

struct alignas(2 * alignof(std::max_align_t)) Wide {
  char bytes[2 * alignof(std::max_align_t)];
};

int main() {
  kelp::Vec<std::max_align_t> fine;
  fine.push_back(std::max_align_t{});
  kelp::Vec<Wide> wide;
  wide.push_back(Wide{});
  return static_cast<int>(fine.size() + wide.size());
}
