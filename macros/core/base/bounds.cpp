// base/bounds.cpp - the failure of a bounds check.
#include "base/bounds.h"

#include <cstdio>
#include <cstdlib>

namespace kelp {

void bounds_fault(const char* what, std::size_t index, std::size_t size) {
  std::fprintf(stderr, "kelp-macros: bounds check failed: %s: index %zu of %zu elements\n", what, index, size);
  std::abort();
}

}  // namespace kelp
