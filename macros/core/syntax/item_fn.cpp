// syntax/item_fn.cpp - parsing of function items.
#include "syntax/item_fn.h"

namespace kelp::syntax {

namespace item_fn_detail {


// `self`, `mut self`, `&self`, `&'a mut self`, each optionally `: Type`.
bool peek_receiver(const ParseStream& s) {
  // Counts tokens of lookahead without moving the cursor. A lifetime takes two tokens, the quote
  // and the name, so for `&'a mut self` n goes 1, 3, 4 and `self` is looked for at offset 4.
  int n = 0;
  if (s.peek_punct_at(n, "&")) {
    ++n;
    if (s.peek_punct_at(n, "'")) n += 2;
  }
  if (s.peek_keyword_at(n, "mut")) ++n;
  // `self::Name` is a path, not a receiver. A trait method may have such a bare type as its
  // parameter.
  return s.peek_keyword_at(n, "self") && !s.peek_punct_at(n + 1, "::");
}

// Where a function item stands, which decides whether its body may be `;` and its parameters
// bare types.
enum class FnForm : std::uint8_t { Item, TraitItem, ForeignItem };

// Reads one parameter from the content of the parentheses. The surrounding list parser handles the
// comma, so `range` ends before it.
Result<FnArg> parse_fn_arg(ParseStream& s, FnForm form) {
  const bool anonymous = form == FnForm::TraitItem;
  FnArg a;
  const Token* begin = s.pos();
  KELP_CHECK(parse_outer_attributes(s));
  a.attrs = s.since(begin);
  if (peek_receiver(s)) {
    a.kind = FnArgKind::Receiver;
    if (s.eat_punct("&")) {
      if (s.peek_lifetime()) KELP_CHECK(s.parse_lifetime());
    }
    s.eat_keyword("mut");
    s.bump();  // self
    if (peek_single_colon(s)) {
      s.bump();
      KELP_TRY(ty, parse_type(s));
      a.ty = ty;
    }
  } else if (s.peek_punct("...")) {
    a.kind = FnArgKind::Variadic;
    s.expect_punct("...").value();
  } else {
    a.kind = FnArgKind::Typed;
    // The pattern is tried on a copy, so `s` still stands at the parameter's start if a bare type
    // has to be read instead. In a trait, `fn f(u8);` parses `u8` as an identifier pattern, finds
    // no colon after it, and reads the same token again as a type.
    ParseStream fork = s;
    Result<Pat> pat = parse_pat_single(fork);
    if (anonymous && (!pat.ok() || !peek_single_colon(fork))) {
      KELP_TRY(ty, parse_type(s));
      a.ty = ty;
    } else {
      // The other forms need a pattern, so they report its own error. A trait item gets here only
      // when the pattern parsed and a colon follows.
      if (!pat.ok()) return std::move(pat).error();
      s.advance_to(fork);
      a.pat = *pat;
      KELP_CHECK(s.expect_punct(":"));
      if (s.peek_punct("...")) {
        // A named variadic, `args: ...`, keeps its pattern but has no type.
        a.kind = FnArgKind::Variadic;
        s.expect_punct("...").value();
      } else {
        KELP_TRY(ty, parse_type(s));
        a.ty = ty;
      }
    }
  }
  a.range = s.since(begin);
  return a;
}

Result<ItemFn> parse_fn(ParseStream& s, FnForm form) {
  ItemFn f;
  const Token* begin = s.pos();
  KELP_TRY(attrs, parse_outer_attributes(s));
  f.attrs = std::move(attrs);
  KELP_TRY(vis, parse_visibility(s));
  f.vis = vis;
  Signature& sig = f.sig;
  const Token* sig_begin = s.pos();
  // The qualifiers are each optional but their order is fixed: `const async unsafe extern "C" fn`.
  // One out of place is left for the `fn` check to reject.
  if (s.peek_keyword("const")) sig.constness = s.bump();
  if (s.peek_keyword("async")) sig.asyncness = s.bump();
  if (s.peek_keyword("unsafe")) sig.unsafety = s.bump();
  if (s.peek_keyword("extern")) {
    sig.abi = s.bump();
    if (s.peek_literal()) sig.abi_name = s.bump();
  }
  KELP_TRY(fn, s.expect_keyword("fn"));
  sig.fn_token = fn;
  KELP_TRY(id, s.parse_ident());
  sig.ident = id;
  KELP_TRY(generics, parse_generics(s));
  sig.generics = std::move(generics);
  KELP_TRY(paren, s.parse_group(Delimiter::Parenthesis));
  sig.paren = paren;
  ParseStream inner = ParseStream::group_content(paren);
  // The comma callback writes to the last input, so it relies on the first callback having pushed
  // that parameter already.
  KELP_CHECK(parse_comma_separated(
      inner,
      [&](ParseStream& args) -> Status {
        KELP_TRY(arg, parse_fn_arg(args, form));
        sig.inputs.push_back(std::move(arg));
        return ok_status();
      },
      [&](const Token* comma) { sig.inputs.back().comma = comma; }));
  if (s.peek_punct("->")) {
    const Token* out_begin = s.pos();
    s.expect_punct("->").value();
    KELP_TRY(ty, parse_type(s));
    sig.return_type = ty;
    sig.output = s.since(out_begin);
  }
  // The where clause comes after the return type but is stored in the same generics as the `<...>`
  // list.
  KELP_CHECK(parse_where_clause(s, sig.generics));
  // Excludes the attributes and visibility before it and the body or `;` after it; `f.range`
  // covers them all.
  sig.range = s.since(sig_begin);
  // A plain item never takes this branch, so its `;` goes to parse_block, which wants a body.
  if (form != FnForm::Item && s.peek_punct(";")) {
    f.semi = s.bump();
  } else {
    KELP_TRY(block, parse_block(s));
    f.block = block;
  }
  f.range = s.since(begin);
  return f;
}

}  // namespace item_fn_detail

Result<ItemFn> parse_item_fn(ParseStream& s) {
  return item_fn_detail::parse_fn(s, item_fn_detail::FnForm::Item);
}
Result<ItemFn> parse_trait_item_fn(ParseStream& s) {
  return item_fn_detail::parse_fn(s, item_fn_detail::FnForm::TraitItem);
}
Result<ItemFn> parse_foreign_item_fn(ParseStream& s) {
  return item_fn_detail::parse_fn(s, item_fn_detail::FnForm::ForeignItem);
}

// The lambda's parameter type selects the cursor overload of parse_item_fn, not this one.
Result<ItemFn> parse_item_fn(const TokenStream& ts) {
  return parse_all<ItemFn>(ParseStream(ts), [](ParseStream& s) { return parse_item_fn(s); });
}

}  // namespace kelp::syntax
