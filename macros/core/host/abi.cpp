// host/abi.cpp - the fault barrier: every call from Rust ends here with tokens or a panic.
#include "host/abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "entry/entry.h"
#include "host/wire.h"
#include "base/arena.h"

namespace {

bool give(const std::string& bytes, KelpBuffer* out) {
  out->data = nullptr;
  out->len = 0;
  if (bytes.empty()) return true;
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr) return false;
  std::memcpy(data, bytes.data(), bytes.size());
  out->data = data;
  out->len = bytes.size();
  return true;
}

std::uint32_t answer(std::uint32_t status, const std::string& bytes, KelpBuffer* out) {
  return give(bytes, out) ? status : KELP_STATUS_NO_MEMORY;
}

std::uint32_t run(std::uint32_t macro_id, std::string_view input, std::string_view args, bool has_args,
                  KelpBuffer* out) {
  using namespace kelp;
  struct ArenaScope {
    ~ArenaScope() { clear_text_arena(); }
  } arena_scope;
  if (macro_id >= kMacroCount) return answer(KELP_STATUS_PANIC, "kelp-macros: unknown macro id", out);
  Result<TokenStream> in = decode_tokens(input);
  if (!in) return answer(KELP_STATUS_PANIC, in.error().message, out);
  std::optional<TokenStream> attr_args;
  if (has_args) {
    Result<TokenStream> a = decode_tokens(args);
    if (!a) return answer(KELP_STATUS_PANIC, a.error().message, out);
    attr_args = std::move(a).value();
  }
  TokenStream result = run_macro(static_cast<MacroId>(macro_id), *in, attr_args ? &*attr_args : nullptr);
  std::string bytes;
  encode_tokens(result, bytes);
  return answer(KELP_STATUS_TOKENS, bytes, out);
}

}  // namespace

extern "C" std::uint32_t kelp_expand(std::uint32_t macro_id, const std::uint8_t* input, std::size_t input_len,
                                     const std::uint8_t* args, std::size_t args_len, KelpBuffer* out) noexcept {
  auto view = [](const std::uint8_t* p, std::size_t n) {
    return p == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(p), n);
  };
  try {
    return run(macro_id, view(input, input_len), view(args, args_len), args != nullptr, out);
  } catch (const kelp::Panic& panic) {
    return answer(KELP_STATUS_PANIC, panic.message, out);
  } catch (const std::bad_alloc&) {
    return answer(KELP_STATUS_PANIC, "kelp-macros: out of memory", out);
  } catch (const std::exception& e) {
    return answer(KELP_STATUS_PANIC, std::string("kelp-macros: internal error: ") + e.what(), out);
  } catch (...) {
    return answer(KELP_STATUS_PANIC, "kelp-macros: internal error", out);
  }
}

extern "C" void kelp_buffer_free(KelpBuffer buffer) noexcept { std::free(buffer.data); }
