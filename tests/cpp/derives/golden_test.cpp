// Every derive on a broad set of items (tests/conformance/data/derive_golden/items.txt), compared token for
// token (kind, text, spacing, spans, group sizes) with the recorded digests in expected.txt.
// A mismatch prints the item and the full dump of what the derive now gives. To record anew,
// run with KELP_GOLDEN_OUT=<file> and review the difference before replacing expected.txt;
// KELP_GOLDEN_DUMP=<dir> writes every dump there, to compare two builds file by file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/arena.h"
#include "entry/entry.h"
#include "source_map.h"
#include "tokens/lexer.h"

namespace kelp {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> split_items(const std::string& text) {
  std::vector<std::string> items;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t sep = text.find("\n%%\n", from);
    std::size_t end = sep == std::string::npos ? text.size() : sep;
    items.push_back(text.substr(from, end - from));
    from = sep == std::string::npos ? text.size() : sep + 4;
  }
  return items;
}

// One line per token: kind, spacing, raw flag, spans, group size and text.
std::string dump(const TokenStream& ts) {
  std::string out;
  static constexpr char kKinds[] = "IPLGE";
  for (const Token& t : ts.tokens()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%c%c%c %u %u %u ", kKinds[static_cast<int>(t.kind)],
                  t.spacing == Spacing::Joint ? 'j' : 'a', t.raw ? 'r' : '-', t.span, t.span_open, t.skip);
    out += buf;
    if (t.kind == TokenKind::Group || t.kind == TokenKind::GroupEnd) out += "({[ "[static_cast<int>(t.delimiter)];
    out += t.text;
    out += '\n';
  }
  return out;
}

std::uint64_t fnv1a(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST(DeriveGolden, EveryDeriveOnEveryItemIsUnchanged) {
  const std::string dir = std::string(KELP_SOURCE_DIR) + "/tests/conformance/data/derive_golden/";
  const std::vector<std::string> items = split_items(read_file(dir + "items.txt"));
  std::vector<std::string> expected;  // one line per item
  std::istringstream lines(read_file(dir + "expected.txt"));
  for (std::string l; std::getline(lines, l);) expected.push_back(l);
  ASSERT_GT(items.size(), 100u);
  const struct {
    MacroId id;
    const char* name;
  } derives[] = {{MacroId::Encode, "Encode"}, {MacroId::Decode, "Decode"}, {MacroId::Type, "Type"},
                 {MacroId::FromRow, "FromRow"}};
  std::string recorded;
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    SourceMap map;
    LexOptions options;
    options.map = &map;
    Result<TokenStream> lexed = lex(items[i], options);
    std::string line = "item " + std::to_string(i);
    for (const auto& derive : derives) {
      std::string text = lexed ? dump(run_macro(derive.id, *lexed, nullptr)) : "does not lex";
      if (const char* dir = std::getenv("KELP_GOLDEN_DUMP")) {
        std::string path = std::string(dir) + "/" + std::to_string(i) + "." + derive.name;
        if (std::FILE* f = std::fopen(path.c_str(), "w")) {
          std::fwrite(text.data(), 1, text.size(), f);
          std::fclose(f);
        }
      }
      char digest[24];
      std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(fnv1a(text)));
      std::string entry = std::string(" ") + derive.name + "=" + digest;
      line += entry;
      entry += ' ';
      const std::string want = i < expected.size() ? expected[i] + " " : "";
      if (want.find(entry) == std::string::npos && mismatches++ < 5)
        ADD_FAILURE() << derive.name << " on item " << i << " changed:\n" << items[i] << "\n--- now gives:\n" << text;
    }
    recorded += line;
    recorded += '\n';
    clear_text_arena();
  }
  EXPECT_EQ(mismatches, 0u);
  if (const char* out = std::getenv("KELP_GOLDEN_OUT")) {
    std::FILE* f = std::fopen(out, "w");
    if (f != nullptr) {
      std::fwrite(recorded.data(), 1, recorded.size(), f);
      std::fclose(f);
    }
  }
}

}  // namespace
}  // namespace kelp
