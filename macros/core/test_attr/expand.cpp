// test_attr/expand.cpp - the generated test function, plain or with runtime-supplied parameters.
#include "test_attr/expand.h"

#include "sys/fs.h"
#include "migrate/migrator.h"
#include "sys/resolve_path.h"
#include "quote/quote.h"
#include "test_attr/templates.h"

namespace kelp::test_attr {
namespace expand_detail {

QuoteArg single_token_arg(std::string_view name, const Token* t) {
  return {name, t, t + (t->kind == TokenKind::Group ? t->skip : 1)};
}

// The function's outer attributes, in order, with their own spans.
TokenStream attribute_tokens(const syntax::ItemFn& function) {
  TokenStream out;
  for (const syntax::Attribute& a : function.attrs) a.range.append_to(out);
  return out;
}

// One `::kelp::testing::TestFixture { ... }` per fixture string, comma-separated.
TokenStream fixture_tokens(const TestAttrArgs& args) {
  static const Template fixture(test_attr_template("expand.fixture"));
  TokenStream out;
  for (const auto& [type, strings] : args.fixture_sets) {
    for (const syntax::LitStr& lit : strings) {
      std::string path;
      switch (type.kind) {
        case FixturesKind::DefaultDir: path = "fixtures/" + add_sql_extension_if_missing(lit.value); break;
        case FixturesKind::CustomDir: path = type.dir.value + "/" + add_sql_extension_if_missing(lit.value); break;
        case FixturesKind::FilePaths: path = lit.value; break;
        case FixturesKind::Unset: continue;
      }
      if (!out.empty()) out.push_punct(',', Spacing::Alone);
      fixture.emit(out, {{"path", string_literal_tokens(path)}});
    }
  }
  return out;
}

// `args.migrator(&<migrator>);`, or nothing when the test gets no migrator.
Result<TokenStream> migrations_tokens(const MigrationsOpt& source) {
  static const Template statement(test_attr_template("expand.statement"));
  TokenStream out;
  switch (source.kind) {
    case MigrationsKind::Directory: {
      KELP_TRY(migrator, expand_migrator_from_lit_dir(*source.directory));
      statement.emit(out, {{"migrator", migrator}});
      break;
    }
    case MigrationsKind::UserMigrator:
      statement.emit(out, {{"migrator", source.migrator}});
      break;
    case MigrationsKind::Auto: {
      KELP_TRY(dir, resolve_path("./migrations", kCallSite));
      IoResult<fs::Metadata> meta = fs::metadata(dir);
      if (!meta.ok() || !meta->is_dir()) break;
      KELP_TRY(migrator, expand_migrator(dir));
      statement.emit(out, {{"migrator", migrator}});
      break;
    }
    case MigrationsKind::Off:
      break;
  }
  return out;
}

// One `_` per parameter, comma-separated.
TokenStream hole_tokens(std::size_t count) {
  TokenStream out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_punct(',', Spacing::Alone);
    out.push_ident("_");
  }
  return out;
}

}  // namespace expand_detail

Result<TokenStream> expand(const TokenStream& args, const syntax::ItemFn& function) {
  KELP_TRY(list, parse_meta_items(args));
  if (!function.sig.inputs.empty()) return expand_advanced(list, function);
  if (!list.empty())
    return syntax::error_spanning(
        list.front().range, "control attributes are not allowed unless automatic test DB management is used; see docs");
  return expand_simple(function);
}

TokenStream expand_simple(const syntax::ItemFn& function) {
  static const Template simple(test_attr_template("expand.simple"));
  TokenStream attrs = expand_detail::attribute_tokens(function);
  TokenStream ret = function.sig.output.to_stream();
  TokenStream block = function.block->range.to_stream();
  TokenStream out;
  simple.emit(out, {
                       {"attrs", attrs},
                       expand_detail::single_token_arg("name", function.sig.ident),
                       {"ret", ret},
                       {"block", block},
                   });
  return out;
}

Result<TokenStream> expand_advanced(const Vec<syntax::Meta>& list, const syntax::ItemFn& function) {
  static const Template advanced(test_attr_template("expand.advanced"));
  static const Template bind(test_attr_template("expand.bind"));
  KELP_TRY(args, parse_args(list));
  TokenStream fixtures = expand_detail::fixture_tokens(args);
  KELP_TRY(migrations, expand_detail::migrations_tokens(args.migration_source));
  TokenStream attrs = expand_detail::attribute_tokens(function);
  TokenStream holes = expand_detail::hole_tokens(function.sig.inputs.size());
  TokenStream binding = bind({{"holes", holes}, expand_detail::single_token_arg("name", function.sig.ident)});
  // A test named `args` would be shadowed by the arguments variable: take its pointer first.
  const bool early = function.sig.ident->text == "args";
  TokenStream none;
  TokenStream ret = function.sig.output.to_stream();
  TokenStream params = function.sig.params().to_stream();
  TokenStream block = function.block->range.to_stream();
  TokenStream out;
  advanced.emit(out, {
                         {"attrs", attrs},
                         expand_detail::single_token_arg("name", function.sig.ident),
                         {"ret", ret},
                         {"params", params},
                         {"block", block},
                         {"migrations", migrations},
                         {"fixtures", fixtures},
                         {"bind_early", early ? binding : none},
                         {"bind", early ? none : binding},
                     });
  return out;
}

std::string add_sql_extension_if_missing(std::string_view path) {
  std::string out(path);
  std::string_view extension;
  if (!path_extension(path, &extension)) out += ".sql";
  return out;
}

}  // namespace kelp::test_attr
