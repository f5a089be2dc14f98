// tests/robustness/fuzz/parser_fuzz.cpp - the syntax parser on arbitrary text: derive inputs, function items,
// types, expressions, meta lists and whole files, optionally with `$( ... )` turned into
// invisible groups. Successful parses are edited, printed and copied; outputs must be well formed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../../cpp/support/syntax_test_support.h"
#include "../../cpp/support/token_structure.h"
#include "base/arena.h"
#include "tokens/lexer.h"
#include "syntax/derive_input.h"
#include "syntax/item.h"
#include "syntax/item_fn.h"

using namespace kelp;
using namespace kelp::syntax;

namespace {

void check(const TokenStream& ts) {
  if (!testing::well_formed(ts.tokens().data(), ts.tokens().data() + ts.size())) __builtin_trap();
}

void check_range(const TokenRange& r) {
  TokenStream out;
  r.append_to(out);
  check(out);
  (void)r.first_span();
  (void)r.last_span();
}

void exercise_generics(const Generics& original) {
  Generics g = original;
  LexOptions options;
  options.spacing = PunctSpacing::Template;
  if (Result<TokenStream> lt = lex("'q", options); lt.ok()) (void)g.insert_param_front(std::move(lt).value());
  if (Result<TokenStream> db = lex("DB: ::kelp::Database", options); db.ok())
    (void)g.insert_param_front(std::move(db).value());
  if (Result<TokenStream> p = lex("T: ::kelp::Type<DB>", options); p.ok()) (void)g.push_predicate(std::move(p).value());
  check(g.impl_generics());
  check(g.type_generics());
  check(g.where_clause());
  check(original.impl_generics());
}

void exercise_attrs(const Vec<Attribute>& attrs) {
  for (const Attribute& a : attrs) {
    check_range(a.range);
    (void)parse_nested_meta(a, [](NestedMeta& m) -> Status {
      if (m.peek_parenthesized()) {
        Result<ParseStream> inner = m.parse_parenthesized();
        if (inner.ok()) (void)inner->parse_ident();
        return ok_status();
      }
      if (m.input().peek_punct("=")) {
        Result<LitStr> lit = m.value_string();
        if (lit.ok()) (void)parse_lit_str_as_type(*lit);
        return lit.ok() ? ok_status() : Status(std::move(lit).error());
      }
      return ok_status();
    });
    (void)parse_meta_list(a);
  }
}

void run(std::uint8_t mode, const TokenStream& ts) {
  switch (mode % 7) {
    case 0: {
      Result<DeriveInput> d = parse_derive_input(ts);
      if (!d.ok()) return;
      check_range(d->range);
      exercise_generics(d->generics);
      exercise_attrs(d->attrs);
      for (const Field& f : d->fields.fields) check_range(f.range), check_range(f.ty.range), exercise_attrs(f.attrs);
      for (const Variant& v : d->variants) {
        check_range(v.range);
        if (v.discriminant) {
          check_range(v.discriminant->range);
          (void)literal_through_groups(*v.discriminant);
        }
      }
      return;
    }
    case 1: {
      Result<ItemFn> f = parse_item_fn(ts);
      if (!f.ok()) return;
      check_range(f->range);
      check_range(f->sig.params());
      check_range(f->sig.output);
      exercise_generics(f->sig.generics);
      return;
    }
    case 2: {
      ParseStream s(ts);
      if (Result<Type> t = parse_type(s); t.ok()) check_range(t->range);
      return;
    }
    case 3: {
      ParseStream s(ts);
      if (Result<Expr> e = parse_expr(s); e.ok()) {
        check_range(e->range);
        (void)literal_through_groups(*e);
      }
      return;
    }
    case 4: {
      ParseStream s(ts);
      if (Result<Vec<Meta>> list = parse_meta_list(s); list.ok())
        for (const Meta& m : *list) check_range(m.range), check_range(list_content(m));
      return;
    }
    case 5: {
      ParseStream s(ts);
      (void)parse_items(s);
      return;
    }
    default: {
      ParseStream s(ts);
      if (Result<ExprArray> a = parse_expr_array(s); a.ok())
        for (const Expr& e : a->elems) check_range(e.range);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::uint8_t mode = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Result<TokenStream> lexed = lex(text);
  if (lexed.ok()) {
    if (mode & 0x80) {
      run(mode, testing::invisible(*lexed));
    } else {
      run(mode, *lexed);
    }
  }
  clear_text_arena();
  return 0;
}
