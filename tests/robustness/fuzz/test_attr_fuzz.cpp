// tests/robustness/fuzz/test_attr_fuzz.cpp - the `test` attribute on arbitrary token streams. The first
// byte picks a frame: the fuzzer's bytes as the whole argument list or inside one argument of a
// fixed function, as the whole function or inside its signature under fixed arguments, or split
// at the first '\n' into arguments and function; bit 7 turns `$( ... )` into invisible groups.
// The package root is tests/ui/package-root (a migrations directory and a badly named one), so
// the migrator expansion is reached. Every expansion must end in tokens or one error; outputs
// are well formed, spans are known, output tokens are printable and lex again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../cpp/support/token_structure.h"
#include "../../cpp/support/syntax_test_support.h"
#include "entry/entry.h"
#include "token_print.h"
#include "base/arena.h"
#include "source_map.h"
#include "tokens/lexer.h"

using namespace kelp;

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

bool well_formed(const Token* b, const Token* e) {
  return testing::well_formed(b, e, [](const Token& t) {
    return t.skip == 1 && !t.text.empty() && (t.kind != TokenKind::Punct || t.text.size() == 1);
  });
}

// Argument text and function text; `%` stands for the fuzzer's bytes, `\n` splits them.
struct Frame {
  std::string_view args;
  std::string_view item;
};

constexpr Frame kFrames[] = {
    {"%", "async fn t(db: Db) {}"},
    {"%", "fn t() {}"},
    {"fixtures(%)", "async fn t(db: Db, x: X) -> Result<(), E> { Ok(()) }"},
    {"fixtures(path = \"fx\", %)", "fn t(db: Db) {}"},
    {"migrations = %", "fn t(db: Db) {}"},
    {"migrator = %", "fn t(db: Db) {}"},
    {"fixtures(\"users\"), %", "fn t(db: Db) {}"},
    {"", "%"},
    {"migrations = false", "%"},
    {"", "#[ignore] async fn t(%) {}"},
    {"fixtures(\"a\")", "fn t(%) -> u8 { 1 }"},
    {"", "fn t() %"},
    {"\n", ""},
};

void check_output(const TokenStream& out, const SourceMap& map) {
  const Token* b = out.tokens().data();
  require(well_formed(b, b + out.size()));
  for (const Token& t : out.tokens()) require(t.span <= map.size() && t.span_open <= map.size());
  std::string printed = print_tokens(out);
  LexOptions options;
  Result<TokenStream> again = lex(printed, options);
  require(again.ok());
}

void run(const TokenStream& args, const TokenStream& item, const SourceMap& map) {
  Result<TokenStream> r = expand_macro(MacroId::Test, item, &args);
  if (r.ok()) {
    check_output(*r, map);
  } else {
    const Error& e = r.error();
    require(!e.message.empty());
    require(e.start <= map.size() && e.end <= map.size());
  }
  check_output(run_macro(MacroId::Test, item, &args), map);
}

// Substitutes `bytes` for the `%` of `frame`, if it has one.
std::string fill(std::string_view frame, std::string_view bytes) {
  std::size_t hole = frame.find('%');
  if (hole == std::string_view::npos) return std::string(frame);
  std::string text;
  text.reserve(frame.size() + bytes.size());
  text.append(frame.substr(0, hole)).append(bytes).append(frame.substr(hole + 1));
  return text;
}

bool lex_into(const std::string& text, SourceMap& map, bool invisible, TokenStream& out) {
  LexOptions options;
  options.map = &map;
  Result<TokenStream> lexed = lex(text, options);
  if (!lexed.ok()) return false;
  if (invisible) testing::copy_invisible(lexed->tokens().data(), lexed->tokens().data() + lexed->size(), out);
  else out = std::move(lexed).value();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string file = __FILE__;
  std::string root = file.substr(0, file.rfind('/')) + "/../../ui/package-root";
  setenv("CARGO_MANIFEST_DIR", root.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const Frame& frame = kFrames[(mode & 0x7f) % std::size(kFrames)];
  std::string args_text, item_text;
  if (frame.args == "\n") {
    std::size_t split = bytes.find('\n');
    args_text = std::string(bytes.substr(0, split));
    item_text = split == std::string_view::npos ? std::string() : std::string(bytes.substr(split + 1));
  } else {
    args_text = fill(frame.args, bytes);
    item_text = fill(frame.item, bytes);
  }
  SourceMap map;
  TokenStream args, item;
  const bool invisible = (mode & 0x80) != 0;
  if (lex_into(args_text, map, invisible, args) && lex_into(item_text, map, invisible, item)) run(args, item, map);
  clear_text_arena();
  return 0;
}
