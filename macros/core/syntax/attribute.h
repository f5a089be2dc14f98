// syntax/attribute.h - attributes `#[...]`, meta items, and the reader of `#[name(...)]` lists
// that calls back once per key.
#ifndef KELP_SYNTAX_ATTRIBUTE_H
#define KELP_SYNTAX_ATTRIBUTE_H

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/vec.h"
#include "syntax/cursor.h"
#include "syntax/expr.h"
#include "syntax/literals.h"
#include "syntax/types.h"

namespace kelp::syntax {

enum class MetaStyle : std::uint8_t { Path, List, NameValue };

// One meta item: `path`, `path(...)` (any delimiter) or `path = expr`.
struct Meta {
  MetaStyle style = MetaStyle::Path;
  Path path;
  const Token* group = nullptr;  // List: the delimited group
  const Token* eq = nullptr;     // NameValue: the `=`
  Expr value;                    // NameValue: the expression after `=`
  TokenRange range;              // the whole item
};

// The tokens inside a List item's delimiters.
TokenRange list_content(const Meta& m);

// One attribute, `#` through `]`; `#![...]` when `inner`.
struct Attribute {
  TokenRange range;
  bool inner = false;
  const Token* bracket = nullptr;
  Meta meta;

  [[nodiscard]] bool path_is(std::string_view name) const { return meta.path.is_ident(name); }
};

// Zero or more outer attributes `#[...]` (doc comments arrive in this form).
Result<Vec<Attribute>> parse_outer_attributes(ParseStream& s);
// Zero or more inner attributes `#![...]`.
Result<Vec<Attribute>> parse_inner_attributes(ParseStream& s);
// Steps over outer attributes without reading them (for lookahead); returns how many.
int skip_outer_attributes(ParseStream& s);
// One meta item; its path may hold keywords.
Result<Meta> parse_meta(ParseStream& s);
// A comma-separated list of meta items filling `s` (trailing comma allowed, empty allowed).
Result<Vec<Meta>> parse_meta_list(ParseStream& s);
// The list of a `#[name(...)]` attribute; other forms fail with "expected attribute arguments in
// parentheses: #[name(...)]" (spanning the path) or "expected parentheses: #[name(...)]" (at `=`).
Result<Vec<Meta>> parse_meta_list(const Attribute& attr);

// A non-owning reference to a callable, for callbacks without allocation.
template <class Sig>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F&& f)  // NOLINT: implicit on purpose
      : obj_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

// One key of a `#[name(...)]` list, handed to the handler, which consumes what follows the key.
class NestedMeta {
 public:
  NestedMeta(const Path& path, ParseStream& input) : path_(path), input_(input) {}
  // The key: a path of identifiers (keywords allowed) with an optional leading `::`.
  [[nodiscard]] const Path& path() const { return path_; }
  [[nodiscard]] bool path_is(std::string_view name) const { return path_.is_ident(name); }
  // The rest of the list, positioned after the key.
  [[nodiscard]] ParseStream& input() { return input_; }
  // Reads `= "string"`: "expected `=`", then "expected string literal".
  Result<LitStr> value_string();
  // True when a parenthesised group follows the key.
  [[nodiscard]] bool peek_parenthesized() const { return input_.peek_group(Delimiter::Parenthesis); }
  // Consumes the parenthesised group after the key and returns a stream over its inside.
  Result<ParseStream> parse_parenthesized();

 private:
  const Path& path_;
  ParseStream& input_;
};

// Reads the items of a `#[name(...)]` attribute (see parse_meta_list(const Attribute&) for the
// form checks), calling `handler` once per key; then requires `,` or the end of the list.
Status parse_nested_meta(const Attribute& attr, FunctionRef<Status(NestedMeta&)> handler);

}  // namespace kelp::syntax

#endif
