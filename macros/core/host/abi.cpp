// host/abi.cpp - the fault barrier: every call from Rust ends here with tokens or a panic.
#include "host/abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "base/arena.h"
#include "base/optional.h"
#include "entry/entry.h"
#include "host/wire.h"

namespace kelp_abi_detail {

// A panic message, copied into a buffer of its own.
std::uint32_t answer(std::uint32_t status, std::string_view bytes, KelpBuffer* out) {
  // The buffer is reset before anything can fail, so a failed allocation returns with null and 0,
  // a pair that kelp_buffer_free accepts because free ignores null.
  out->data = nullptr;
  out->len = 0;
  if (bytes.empty()) return status;
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr) return KELP_STATUS_NO_MEMORY;
  std::memcpy(data, bytes.data(), bytes.size());
  out->data = data;
  out->len = bytes.size();
  return status;
}

// The output stream, encoded straight into the buffer handed to Rust.
std::uint32_t answer_tokens(const kelp::TokenStream& tokens, KelpBuffer* out) {
  out->data = nullptr;
  out->len = 0;
  // The bound counts a fixed amount for every entry, so 0 means an empty stream. That is a
  // successful answer without a buffer; going on to malloc(0) could return null and be taken for
  // lack of memory.
  std::size_t bound = kelp::wire_size_bound(tokens);
  if (bound == 0) return KELP_STATUS_TOKENS;
  auto* data = static_cast<char*>(std::malloc(bound));
  if (data == nullptr) return KELP_STATUS_NO_MEMORY;
  out->data = reinterpret_cast<std::uint8_t*>(data);
  // The bound is a worst case, so the length comes from where the writer stopped; the allocation
  // is usually larger than `len`.
  out->len = static_cast<std::size_t>(kelp::write_tokens(tokens, data) - data);
  return KELP_STATUS_TOKENS;
}

// Decodes the input and the optional arguments, runs the macro and encodes its result. Only a bad
// id or an undecodable buffer gives a panic status here: a macro that fails still answers with
// tokens, its compile-error form.
std::uint32_t run(std::uint32_t macro_id, std::string_view input, std::string_view args, bool has_args,
                  KelpBuffer* out) {
  using namespace kelp;
  // Declared before the streams, so it is destroyed after them on every return and on a throw:
  // token texts may view the arena, and the result must be encoded before it is cleared.
  struct ArenaScope {
    ~ArenaScope() { clear_text_arena(); }
  } arena_scope;
  // Checked before the cast to MacroId below; valid ids are 0 to 6.
  if (macro_id >= kMacroCount) return answer(KELP_STATUS_PANIC, "kelp-macros: unknown macro id", out);
  Result<TokenStream> in = decode_tokens(input);
  if (!in) return answer(KELP_STATUS_PANIC, in.error().message, out);
  Optional<TokenStream> attr_args;
  // Present but empty arguments decode to an empty stream and are still passed as a non-null
  // pointer, unlike absent ones.
  if (has_args) {
    Result<TokenStream> a = decode_tokens(args);
    if (!a) return answer(KELP_STATUS_PANIC, a.error().message, out);
    attr_args = std::move(a).value();
  }
  TokenStream result = run_macro(static_cast<MacroId>(macro_id), *in, attr_args ? &*attr_args : nullptr);
  return answer_tokens(result, out);
}

}  // namespace kelp_abi_detail

extern "C" std::uint32_t kelp_expand(std::uint32_t macro_id, const std::uint8_t* input, std::size_t input_len,
                                     const std::uint8_t* args, std::size_t args_len, KelpBuffer* out) noexcept {
  // A null pointer gives an empty view whatever its length says.
  auto view = [](const std::uint8_t* p, std::size_t n) {
    return p == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(p), n);
  };
  try {
    // Whether there are arguments is decided by the pointer, not the length.
    return kelp_abi_detail::run(macro_id, view(input, input_len), view(args, args_len), args != nullptr, out);
  } catch (const kelp::Panic& panic) {
    return kelp_abi_detail::answer(KELP_STATUS_PANIC, panic.message, out);
  } catch (const std::bad_alloc&) {
    return kelp_abi_detail::answer(KELP_STATUS_PANIC, "kelp-macros: out of memory", out);
  } catch (const std::exception& e) {
    return kelp_abi_detail::answer(KELP_STATUS_PANIC, std::string("kelp-macros: internal error: ") + e.what(), out);
  } catch (...) {
    return kelp_abi_detail::answer(KELP_STATUS_PANIC, "kelp-macros: internal error", out);
  }
}

// Pairs with the malloc in the answer functions, so the Rust side must not release the bytes with
// its own allocator.
extern "C" void kelp_buffer_free(KelpBuffer buffer) noexcept { std::free(buffer.data); }

extern "C" std::uint32_t kelp_macro_id(const char* name, std::size_t len) noexcept {
  if (name == nullptr) return KELP_NO_MACRO;
  kelp::Optional<kelp::MacroId> id = kelp::macro_by_name(std::string_view(name, len));
  return id ? static_cast<std::uint32_t>(*id) : KELP_NO_MACRO;
}
