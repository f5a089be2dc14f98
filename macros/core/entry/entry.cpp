// entry/entry.cpp - the entry operations and the compile-error forms.
#include "entry/entry.h"

#include <array>

#include "base/optional.h"
#include "derives/derives.h"
#include "migrate/migrator.h"
#include "query/expand.h"
#include "query/input.h"
#include "quote/quote.h"
#include "syntax/cursor.h"
#include "syntax/derive_input.h"
#include "syntax/item_fn.h"
#include "syntax/literals.h"
#include "test_attr/expand.h"
#ifdef KELP_DRIVER_SQLITE
#include "drivers/sqlite/driver.h"
#include "drivers/sqlite/enum_type.h"
#endif
#ifdef KELP_DRIVER_POSTGRES
#include "drivers/postgres/derived_type.h"
#include "drivers/postgres/driver.h"
#endif

namespace kelp {
namespace entry_detail {

struct MacroInfo {
  std::string_view name;
  std::string_view shown;  // as users write it, for messages
};

constexpr std::array<MacroInfo, kMacroCount> kMacros = {{
    {"expand_query", "expand_query!"},
    {"Encode", "#[derive(Encode)]"},
    {"Decode", "#[derive(Decode)]"},
    {"Type", "#[derive(Type)]"},
    {"FromRow", "#[derive(FromRow)]"},
    {"migrate", "migrate!"},
    {"test", "#[test]"},
}};

// `migrate!`: exactly one string literal naming the directory.
Result<TokenStream> migrate(const TokenStream& input) {
  syntax::ParseStream s(input);
  KELP_TRY(dir, syntax::parse_lit_str(s));
  KELP_CHECK(s.finish());
  return expand_migrator_from_lit_dir(dir);
}

// The database drivers this build has, one per Cargo feature turned on; none by default.
Slice<const query::DriverDescriptor> driver_list() {
#if defined(KELP_DRIVER_SQLITE) || defined(KELP_DRIVER_POSTGRES)
  static const query::DriverDescriptor list[] = {
#ifdef KELP_DRIVER_SQLITE
      drivers::sqlite::sqlite_driver(),
#endif
#ifdef KELP_DRIVER_POSTGRES
      drivers::postgres::postgres_driver(),
#endif
  };
  return list;
#else
  return {};
#endif
}

// `expand_query!`: the query input, then its expander with this build's drivers.
Result<TokenStream> expand_query(const TokenStream& input) {
  KELP_TRY(parsed, query::parse_query_input(input));
  return query::expand_input(std::move(parsed), driver_list());
}

// `#[derive(Type)]`, and what each driver adds to it (with none, the derive alone).
Result<TokenStream> derive_type(const syntax::DeriveInput& item) {
#if defined(KELP_DRIVER_SQLITE) || defined(KELP_DRIVER_POSTGRES)
  KELP_TRY(out, expand_derive_type_encode_decode(item));
#ifdef KELP_DRIVER_SQLITE
  KELP_CHECK(drivers::sqlite::emit_sqlite_type_impls(item, out));
#endif
#ifdef KELP_DRIVER_POSTGRES
  KELP_CHECK(drivers::postgres::emit_postgres_type_impls(item, out));
#endif
  return std::move(out);
#else
  return expand_derive_type_encode_decode(item);
#endif
}

// A derive: the whole input as one struct, enum or union, then the derive's expander.
Result<TokenStream> derive(const TokenStream& input, Result<TokenStream> (*expander)(const syntax::DeriveInput&)) {
  KELP_TRY(item, syntax::parse_derive_input(input));
  return expander(item);
}

// `#[test]`: the item must be one function; its arguments are the expander's to read.
Result<TokenStream> test_attribute(const TokenStream& input, const TokenStream* args) {
  KELP_TRY(item, syntax::parse_item_fn(input));
  static const TokenStream kNoArgs;
  return test_attr::expand(args ? *args : kNoArgs, item);
}

void push_path_prefix(TokenStream& out, std::string_view crate, SpanId span) {
  out.push_punct(':', Spacing::Joint, span);
  out.push_punct(':', Spacing::Alone, span);
  out.push_ident(crate, span);
  out.push_punct(':', Spacing::Joint, span);
  out.push_punct(':', Spacing::Alone, span);
  out.push_ident("compile_error", span);
  out.push_punct('!', Spacing::Alone, span);
}

}  // namespace entry_detail

Optional<MacroId> macro_by_name(std::string_view name) {
  for (std::size_t i = 0; i < entry_detail::kMacros.size(); ++i)
    if (entry_detail::kMacros[i].name == name) return static_cast<MacroId>(i);
  return std::nullopt;
}

TokenStream compile_error_tokens(const Error& error) {
  TokenStream out;
  if (error.plain) {
    entry_detail::push_path_prefix(out, "std", kCallSite);
    std::size_t group = out.open_group(Delimiter::Parenthesis, kCallSite);
    push_string_literal(out, error.message, kCallSite);
    out.close_group(group);
  } else {
    entry_detail::push_path_prefix(out, "core", error.start);
    std::size_t group = out.open_group(Delimiter::Brace, error.end);
    push_string_literal(out, error.message, error.end);
    out.close_group(group);
  }
  return out;
}

Result<TokenStream> expand_macro(MacroId id, const TokenStream& input, const TokenStream* args) {
  switch (id) {
    case MacroId::Migrate:
      return entry_detail::migrate(input);
    case MacroId::Encode:
      return entry_detail::derive(input, expand_derive_encode);
    case MacroId::Decode:
      return entry_detail::derive(input, expand_derive_decode);
    case MacroId::Type:
      return entry_detail::derive(input, entry_detail::derive_type);
    case MacroId::FromRow:
      return entry_detail::derive(input, expand_derive_from_row);
    case MacroId::Test:
      return entry_detail::test_attribute(input, args);
    case MacroId::ExpandQuery:
      return entry_detail::expand_query(input);
  }
  // Reached only with an id outside the enumeration (the C ABI refuses those first).
  return Error::plain_error("internal error: unknown macro id " + std::to_string(static_cast<std::uint32_t>(id)));
}

TokenStream item_compile_error_tokens(const Error& error) {
  TokenStream out = compile_error_tokens(error);
  if (error.plain) out.push_punct(';', Spacing::Alone, kCallSite);
  return out;
}

TokenStream run_macro(MacroId id, const TokenStream& input, const TokenStream* args) {
  Result<TokenStream> result = expand_macro(id, input, args);
  if (!result) {
    // The test attribute's output replaces an item; the other macros expand in expression position.
    return id == MacroId::Test ? item_compile_error_tokens(result.error()) : compile_error_tokens(result.error());
  }
  return std::move(result).value();
}

}  // namespace kelp
