// query/input.cpp - the grammar of the query macro's input and the loading of its SQL text.
#include "query/input.h"

#include <string_view>

#include "sys/resolve_path.h"
#include "syntax/cursor.h"
#include "syntax/expr.h"
#include "syntax/literals.h"
#include "syntax/types.h"
#include "sys/fs.h"
#include "unicode/utf8.h"

namespace kelp::query {
namespace input_detail {

// Span of the next visible token as an error anchor; the end anchor when none is left.
SpanId next_span(const syntax::ParseStream& s) {
  const Token* t = s.peek_token();
  return t ? syntax::anchor_span(*t) : s.end_span();
}

// `"a" + "b" + ...`: the literals' values joined, nothing between them.
Result<std::string> parse_source_literals(syntax::ParseStream& s) {
  // At least one literal is required, so an entry with nothing after the `=` fails here.
  KELP_TRY(first, syntax::parse_lit_str(s));
  std::string sql = std::move(first.value);
  // Each `+` must be followed by another literal. `"SELECT a" + " FROM t"` gives `SELECT a FROM
  // t`; the space comes from the second literal, since the join adds none.
  while (s.eat_punct("+")) {
    KELP_TRY(next, syntax::parse_lit_str(s));
    sql += next.value;
  }
  return sql;
}

// Collects the entries in whatever order they are written. The initial values stand for keys that
// are left out; only a source is mandatory, which parse_query_input checks after the last entry.
struct ParsedEntries {
  Optional<QuerySrc> source;
  SpanId source_span = kCallSite;
  RecordType record_type;
  Vec<TokenStream> args;
  bool checked = true;
};

// Reads the value of `key` (the `=` already taken) into `out`.
Status parse_value(syntax::ParseStream& s, const Token& key, ParsedEntries& out) {
  if (key.is_ident("source")) {
    // Taken before parsing, which moves the stream past the literals. Errors about a joined source
    // therefore point at its first literal.
    SpanId span = next_span(s);
    KELP_TRY(sql, parse_source_literals(s));
    // `source` and `source_file` share this field, so the later of the two wins, and its span
    // replaces the earlier one as well.
    out.source = QuerySrc{QuerySrc::Kind::Inline, std::move(sql)};
    out.source_span = span;
  } else if (key.is_ident("source_file")) {
    KELP_TRY(path, syntax::parse_lit_str(s));
    out.source = QuerySrc{QuerySrc::Kind::File, std::move(path.value)};
    out.source_span = path.span;
  } else if (key.is_ident("args")) {
    KELP_TRY(array, syntax::parse_expr_array(s));
    // A repeated `args` replaces the earlier list instead of extending it.
    out.args.clear();
    out.args.reserve(array.elems.size());
    for (const syntax::Expr& e : array.elems) out.args.push_back(e.range.to_stream());
  } else if (key.is_ident("record") || key.is_ident("scalar")) {
    // `record` and `scalar` both write record_type, so a second entry of either kind is refused,
    // even the same key twice. The other keys let the last entry win.
    if (out.record_type.kind != RecordType::Kind::Inferred)
      return Error::at(next_span(s), "colliding `scalar` or `record` key");
    if (key.is_ident("record")) {
      KELP_TRY(type, syntax::parse_type(s));
      out.record_type = RecordType{RecordType::Kind::Explicit, type.range.to_stream()};
    } else {
      // `_` is the one value `scalar` takes. The entry only switches the kind, and the type tokens
      // stay empty.
      KELP_CHECK(s.expect_keyword("_"));
      out.record_type = RecordType{RecordType::Kind::Scalar, {}};
    }
  } else if (key.is_ident("checked")) {
    KELP_TRY(flag, syntax::parse_lit_bool(s));
    out.checked = flag.value;
  } else {
    // The token's text lacks the `r#` of a raw identifier, so it is put back to show the key as
    // the user wrote it.
    return Error::at(key.span, "unexpected input key: " + std::string(key.raw ? "r#" : "") + std::string(key.text));
  }
  return ok_status();
}

}  // namespace input_detail

Result<QueryMacroInput> parse_query_input(const TokenStream& input) {
  syntax::ParseStream s(input);
  input_detail::ParsedEntries entries;
  bool first = true;
  while (!s.is_empty()) {
    // The comma is demanded before every entry except the first, not after each one. After a
    // trailing comma the loop is already committed to another entry and goes on to ask for its
    // key.
    if (!first) KELP_CHECK(s.expect_punct(","));
    first = false;
    KELP_TRY(key, s.parse_ident());
    KELP_CHECK(s.expect_punct("="));
    KELP_CHECK(input_detail::parse_value(s, *key, entries));
  }
  // Empty input skips the loop and ends up here too.
  if (!entries.source) return s.error("expected `source` or `source_file` key");

  QueryMacroInput out;
  out.source_span = entries.source_span;
  out.record_type = std::move(entries.record_type);
  out.args = std::move(entries.args);
  out.checked = entries.checked;
  // Must come before resolve(), which moves the source out of `entries`. For a file source it also
  // means that a path that cannot be canonicalized is reported before any read is tried.
  KELP_TRY(path, file_path(*entries.source, out.source_span));
  out.file_path = std::move(path);
  KELP_TRY(sql, resolve(std::move(*entries.source), out.source_span));
  out.sql = std::move(sql);
  return out;
}

Result<Optional<std::string>> file_path(const QuerySrc& source, SpanId source_span) {
  if (source.kind == QuerySrc::Kind::Inline) return Optional<std::string>();
  KELP_TRY(resolved, resolve_path(source.text, source_span));
  IoResult<std::string> canonical = fs::canonicalize(resolved);
  if (!canonical) return Error::at(source_span, canonical.error().display());
  // The path is handed on as a string, so one that is not UTF-8 becomes a macro error at the
  // source's span.
  if (!is_valid_utf8(*canonical)) return Error::at(source_span, "query file path cannot be represented as a string");
  return Optional<std::string>(std::move(canonical).value());
}

Result<std::string> resolve(QuerySrc source, SpanId source_span) {
  if (source.kind == QuerySrc::Kind::Inline) return std::move(source.text);
  return read_file_src(source.text, source_span);
}

Result<std::string> read_file_src(const std::string& path, SpanId source_span) {
  // Resolves the written path again rather than taking the canonical one, so the error below shows
  // the path as resolve_path gave it.
  KELP_TRY(resolved, resolve_path(path, source_span));
  IoResult<std::string> text = fs::read_text_file(resolved);
  if (!text)
    return Error::at(source_span,
                     "failed to read query file at " + fs::display_path(resolved) + ": " + text.error().display());
  return std::move(text).value();
}

}  // namespace kelp::query
