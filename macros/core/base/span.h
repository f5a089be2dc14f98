// base/span.h - spans as the core sees them: an index into the host's span table for one call.
#ifndef KELP_BASE_SPAN_H
#define KELP_BASE_SPAN_H

#include <cstdint>

namespace kelp {

// Index into the span table the Rust side keeps for one macro call; 0 is the call site.
using SpanId = std::uint32_t;
inline constexpr SpanId kCallSite = 0;

}  // namespace kelp

#endif
