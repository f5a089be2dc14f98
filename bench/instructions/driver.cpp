// Runs one macro twice through the core's C ABI, as the macro package calls it: the input file
// is lexed, encoded in the wire form and handed to kelp_expand. bench/instructions/run.sh counts
// the instructions of each call apart: the first pays for one-time work (templates lexed on
// first use), the second is what every further expansion in the same compiler process costs.
// Usage: driver MACRO FILE [ARGS_FILE] (MACRO as users write it; ARGS_FILE holds the tokens of an
// attribute's arguments).
#include <cstdio>
#include <string>

#include "entry/entry.h"
#include "host/abi.h"
#include "host/wire.h"
#include "tokens/lexer.h"

namespace {

// The wire form of an input: the tokens inside the call, and the attribute's arguments.
struct Input {
  std::string tokens;
  std::string args;
  bool has_args = false;
};

std::uint32_t expand(kelp::MacroId id, const Input& in, std::size_t& answer_len) {
  KelpBuffer out{};
  const auto* args = in.has_args ? reinterpret_cast<const std::uint8_t*>(in.args.data()) : nullptr;
  std::uint32_t status = kelp_expand(static_cast<std::uint32_t>(id), reinterpret_cast<const std::uint8_t*>(in.tokens.data()),
                                     in.tokens.size(), args, in.args.size(), &out);
  answer_len = out.len;
  kelp_buffer_free(out);
  return status;
}

// Kept apart so that callgrind can count each call on its own (--toggle-collect).
[[gnu::noinline]] std::uint32_t first_call(kelp::MacroId id, const Input& in, std::size_t& len) {
  return expand(id, in, len);
}
[[gnu::noinline]] std::uint32_t later_call(kelp::MacroId id, const Input& in, std::size_t& len) {
  return expand(id, in, len);
}

// The file's tokens in the wire form; false with a message when it cannot be read or lexed.
bool read_wire(const char* path, std::string& wire) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "driver: cannot read %s\n", path);
    return false;
  }
  std::string source;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) source.append(chunk, n);
  std::fclose(file);
  kelp::Result<kelp::TokenStream> tokens = kelp::lex(source);
  if (!tokens) {
    std::fprintf(stderr, "driver: %s: %s\n", path, tokens.error().message.c_str());
    return false;
  }
  kelp::encode_tokens(*tokens, wire);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: driver MACRO FILE [ARGS_FILE]\n");
    return 3;
  }
  kelp::Optional<kelp::MacroId> id = kelp::macro_by_name(argv[1]);
  if (!id) {
    std::fprintf(stderr, "driver: unknown macro %s\n", argv[1]);
    return 3;
  }
  Input in;
  in.has_args = argc == 4;
  if (!read_wire(argv[2], in.tokens) || (in.has_args && !read_wire(argv[3], in.args))) return 3;
  std::size_t first_len = 0, later_len = 0;
  std::uint32_t first = first_call(*id, in, first_len);
  std::uint32_t later = later_call(*id, in, later_len);
  std::printf("status %u, %zu answer bytes; again: status %u, %zu bytes\n", first, first_len, later, later_len);
  return first == KELP_STATUS_TOKENS && later == first && later_len == first_len ? 0 : 1;
}
