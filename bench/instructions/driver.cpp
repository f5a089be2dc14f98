// Runs one macro twice through the core's C ABI, as the macro package calls it: the input file
// is lexed, encoded in the wire form and handed to kelp_expand. bench/instructions/run.sh counts
// the instructions of each call apart: the first pays for one-time work (templates lexed on
// first use), the second is what every further expansion in the same compiler process costs.
// Usage: driver MACRO FILE (MACRO as users write it).
#include <cstdio>
#include <string>

#include "entry/entry.h"
#include "host/abi.h"
#include "host/wire.h"
#include "tokens/lexer.h"

namespace {

std::uint32_t expand(kelp::MacroId id, const std::string& wire, std::size_t& answer_len) {
  KelpBuffer out{};
  std::uint32_t status = kelp_expand(static_cast<std::uint32_t>(id), reinterpret_cast<const std::uint8_t*>(wire.data()),
                                     wire.size(), nullptr, 0, &out);
  answer_len = out.len;
  kelp_buffer_free(out);
  return status;
}

// Kept apart so that callgrind can count each call on its own (--toggle-collect).
[[gnu::noinline]] std::uint32_t first_call(kelp::MacroId id, const std::string& wire, std::size_t& len) {
  return expand(id, wire, len);
}
[[gnu::noinline]] std::uint32_t later_call(kelp::MacroId id, const std::string& wire, std::size_t& len) {
  return expand(id, wire, len);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: driver MACRO FILE\n");
    return 3;
  }
  std::optional<kelp::MacroId> id = kelp::macro_by_name(argv[1]);
  std::FILE* file = std::fopen(argv[2], "rb");
  if (!id || file == nullptr) {
    std::fprintf(stderr, "driver: unknown macro or unreadable file\n");
    return 3;
  }
  std::string source;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) source.append(chunk, n);
  std::fclose(file);
  kelp::Result<kelp::TokenStream> tokens = kelp::lex(source);
  if (!tokens) {
    std::fprintf(stderr, "driver: %s\n", tokens.error().message.c_str());
    return 3;
  }
  std::string wire;
  kelp::encode_tokens(*tokens, wire);
  std::size_t first_len = 0, later_len = 0;
  std::uint32_t first = first_call(*id, wire, first_len);
  std::uint32_t later = later_call(*id, wire, later_len);
  std::printf("status %u, %zu answer bytes; again: status %u, %zu bytes\n", first, first_len, later, later_len);
  return first == KELP_STATUS_TOKENS && later == first && later_len == first_len ? 0 : 1;
}
