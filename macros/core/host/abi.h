// host/abi.h - the C ABI between the Rust macro package and the core.
#ifndef KELP_HOST_ABI_H
#define KELP_HOST_ABI_H

#include <cstddef>
#include <cstdint>

extern "C" {

// Bytes owned by the core; give them back with kelp_buffer_free.
struct KelpBuffer {
  std::uint8_t* data;
  std::size_t len;
};

// Status of kelp_expand.
enum : std::uint32_t {
  KELP_STATUS_TOKENS = 0,  // `out` holds the output stream in wire form (host/wire.h)
  KELP_STATUS_PANIC = 1,   // `out` holds the panic message, UTF-8
  KELP_STATUS_NO_MEMORY = 2,  // nothing could be allocated; `out` is empty
};

// Runs macro `macro_id` (entry.h, MacroId) on `input` (and, for the attribute macro, `args`,
// else null/0). Never throws.
std::uint32_t kelp_expand(std::uint32_t macro_id, const std::uint8_t* input, std::size_t input_len,
                          const std::uint8_t* args, std::size_t args_len, KelpBuffer* out) noexcept;

void kelp_buffer_free(KelpBuffer buffer) noexcept;

// The id that kelp_expand takes for the macro users write as `name` (`Type`, `migrate`, ...), or
// KELP_NO_MACRO: lets the Rust side check its ids against the core's.
enum : std::uint32_t { KELP_NO_MACRO = 0xFFFFFFFF };
std::uint32_t kelp_macro_id(const char* name, std::size_t len) noexcept;
}

#endif
