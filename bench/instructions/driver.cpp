// Runs one macro once through the core's C ABI, as the macro package calls it: the input file
// is lexed, encoded in the wire form and handed to kelp_expand, whose instructions
// bench/instructions/run.sh counts. Usage: driver MACRO FILE (MACRO as users write it).
#include <cstdio>
#include <string>

#include "base/arena.h"
#include "entry/entry.h"
#include "host/abi.h"
#include "host/wire.h"
#include "tokens/lexer.h"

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
  KelpBuffer out{};
  std::uint32_t status = kelp_expand(static_cast<std::uint32_t>(*id), reinterpret_cast<const std::uint8_t*>(wire.data()),
                                     wire.size(), nullptr, 0, &out);
  std::size_t len = out.len;
  kelp_buffer_free(out);
  std::printf("status %u, %zu answer bytes\n", status, len);
  return status == KELP_STATUS_TOKENS ? 0 : 1;
}
