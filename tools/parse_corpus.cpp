// tools/parse_corpus.cpp - parses every .rs file under the given paths with the syntax parser and
// re-parses each struct, enum, union and function item found on its own tokens.
// Usage: parse_corpus [--quiet] [--exclude SUBSTRING]... PATH...
// Prints the failures with file:line:col, then totals; exits 1 when anything failed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/arena.h"
#include "item_observer.h"
#include "source_map.h"
#include "tokens/lexer.h"
#include "syntax/derive_input.h"
#include "syntax/item.h"
#include "syntax/item_fn.h"

using namespace kelp;
using namespace kelp::syntax;

namespace {

struct Totals {
  long files = 0, lines = 0, tokens = 0, lex_failures = 0, parse_failures = 0, item_failures = 0;
  long structs = 0, enums = 0, unions = 0, fns = 0, types = 0, exprs = 0;
};

bool same_token(const Token& a, const Token& b) {
  return a.kind == b.kind && a.spacing == b.spacing && a.delimiter == b.delimiter && a.raw == b.raw &&
         a.span == b.span && a.skip == b.skip && a.text == b.text;
}

std::string position(const SourceMap& map, SpanId span, const std::string& text) {
  SourceRange r = map.range(span, static_cast<std::uint32_t>(text.size()));
  long line = 1, col = 1;
  for (std::uint32_t i = 0; i < r.begin && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

// A node's tokens copied out must equal the original and parse again as the same node.
template <class F>
bool reparse(const TokenRange& range, F&& parse) {
  TokenStream copy = range.to_stream();
  const std::size_t n = static_cast<std::size_t>(range.end - range.begin);
  if (copy.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!same_token(copy.tokens()[i], range.begin[i])) return false;
  ParseStream s(copy);
  if (!parse(s)) return false;
  return s.finish().ok();
}

bool check_type(const Type& ty, Totals& t) {
  ++t.types;
  return reparse(ty.range, [](ParseStream& s) { return parse_type(s).ok(); });
}

bool check_expr(const Expr& e, Totals& t) {
  ++t.exprs;
  return reparse(e.range, [](ParseStream& s) { return parse_expr(s).ok(); });
}

bool check_fields(const Fields& fields, Totals& t) {
  for (const Field& f : fields.fields)
    if (!check_type(f.ty, t)) return false;
  return true;
}

// Re-parses one reported item from a copy of its tokens; returns an error text or "".
std::string check_item(ItemKind kind, const TokenRange& range, Totals& t) {
  TokenStream copy = range.to_stream();
  if (kind == ItemKind::Fn) {
    ++t.fns;
    Result<ItemFn> f = parse_item_fn(copy);
    if (!f.ok()) return "fn item: " + f.error().message;
    for (const FnArg& a : f->sig.inputs)
      if (a.ty && !check_type(*a.ty, t)) return "fn parameter type does not re-parse";
    if (f->sig.return_type && !check_type(*f->sig.return_type, t)) return "return type does not re-parse";
    return "";
  }
  if (kind == ItemKind::Struct) ++t.structs;
  if (kind == ItemKind::Enum) ++t.enums;
  if (kind == ItemKind::Union) ++t.unions;
  Result<DeriveInput> d = parse_derive_input(copy);
  if (!d.ok()) return "derive input: " + d.error().message;
  if (!check_fields(d->fields, t)) return "field type does not re-parse";
  for (const Variant& v : d->variants) {
    if (!check_fields(v.fields, t)) return "variant field type does not re-parse";
    if (v.discriminant && !check_expr(*v.discriminant, t)) return "discriminant does not re-parse";
  }
  for (const auto& p : d->generics.params) {
    if (!p.value.default_value.empty() && p.value.kind == GenericParamKind::Type &&
        !reparse(p.value.default_value, [](ParseStream& s) { return parse_type(s).ok(); }))
      return "type parameter default does not re-parse";
  }
  return "";
}

void parse_file(const std::filesystem::path& path, Totals& t, bool quiet) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  ++t.files;
  for (char c : text) t.lines += c == '\n';
  SourceMap map;
  LexOptions options;
  options.map = &map;
  Result<TokenStream> tokens = lex(text, options);
  if (!tokens.ok()) {
    ++t.lex_failures;
    if (!quiet) std::printf("LEX %s: %s\n", path.c_str(), tokens.error().message.c_str());
    return;
  }
  t.tokens += static_cast<long>(tokens->size());
  std::vector<ObservedItem> items;
  Status st = [&] {
    ItemObserver observer(items);
    ParseStream s(*tokens);
    return parse_items(s);
  }();
  if (!st.ok()) {
    ++t.parse_failures;
    std::printf("PARSE %s:%s: %s\n", path.c_str(), position(map, st.error().start, text).c_str(),
                st.error().message.c_str());
    return;
  }
  for (const auto& [kind, range] : items) {
    std::string err = check_item(kind, range, t);
    if (!err.empty()) {
      ++t.item_failures;
      std::printf("ITEM %s:%s: %s\n", path.c_str(), position(map, range.first_span(), text).c_str(), err.c_str());
    }
  }
  clear_text_arena();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> excludes;
  std::vector<std::filesystem::path> roots;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quiet") quiet = true;
    else if (a == "--exclude" && i + 1 < argc) excludes.push_back(argv[++i]);
    else roots.emplace_back(a);
  }
  std::vector<std::filesystem::path> files;
  for (const auto& root : roots) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(root, ec)) {
      files.push_back(root);
      continue;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".rs") files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  Totals t;
  for (const auto& f : files) {
    bool skip = false;
    for (const auto& e : excludes) skip = skip || f.string().find(e) != std::string::npos;
    if (!skip) parse_file(f, t, quiet);
  }
  std::printf("files %ld, lines %ld, tokens %ld\n", t.files, t.lines, t.tokens);
  std::printf("items parsed: %ld (structs %ld, enums %ld, unions %ld, fns %ld); types %ld, exprs %ld re-parsed\n",
              t.structs + t.enums + t.unions + t.fns, t.structs, t.enums, t.unions, t.fns, t.types, t.exprs);
  std::printf("failures: lex %ld, parse %ld, item %ld\n", t.lex_failures, t.parse_failures, t.item_failures);
  return t.lex_failures + t.parse_failures + t.item_failures == 0 ? 0 : 1;
}
