// base/bounds.h - bounds checks of the containers (Vec, Slice, the token views). The CMake build
// (unit tests, tools, sanitizer and fuzz runs) defines KELP_BOUNDS_CHECKS, and there an index out
// of range prints what was read and stops the process; the macro package is built without them.
#ifndef KELP_BASE_BOUNDS_H
#define KELP_BASE_BOUNDS_H

#include <cstddef>

namespace kelp {

// Prints "kelp-macros: bounds check failed: <what>: index <index> of <size> elements" and aborts.
[[noreturn]] void bounds_fault(const char* what, std::size_t index, std::size_t size);

}  // namespace kelp

#ifdef KELP_BOUNDS_CHECKS
#define KELP_BOUNDS(what, index, size) ((index) < (size) ? (void)0 : ::kelp::bounds_fault(what, index, size))
#else
#define KELP_BOUNDS(what, index, size) ((void)0)
#endif

#endif
