// test_attr/args.cpp - reading the arguments of `#[kelp::test(...)]`.
#include "test_attr/args.h"

#include <string>

#include "base/optional.h"

namespace kelp::test_attr {
namespace args_detail {

// Turns the attribute's meta items into one record of fixture lists and a migration source,
// stopping at the first error. Each `fixtures` list is tried in its keyed form and then, from the
// same starting point, as plain strings, where the first string fixes the kind for the rest. The
// migration source starts as Auto and two keys share that one slot, so a kind other than Auto
// marks it as taken. The path rules at the end work on text alone and decide both the kind of a
// fixture string and its extension.
constexpr std::string_view kUnknownArg =
    "expected `fixtures(\"<filename>\", ...)` or `migrations = \"<path>\" | false` or "
    "`migrator = \"<rust path>\"`";
constexpr std::string_view kRepeatedMigrations = "cannot have more than one `migrations` or `migrator` arg";

Error spanning(const syntax::TokenRange& range, std::string_view message) {
  return syntax::error_spanning(range, std::string(message));
}

// The components of `path` one by one, as the host's path rules list them.
class Components {
 public:
  // A leading `.` counts when it is the whole text or stands before a `/`, so `.hidden` stays an
  // ordinary name. For `./a` the rest becomes `/a`, which gives `.` and then `a`.
  explicit Components(std::string_view path) : rest_(path) {
    if (!rest_.empty() && rest_[0] == '/') {
      root_ = true;
    } else if (rest_ == "." || (rest_.size() > 1 && rest_[0] == '.' && rest_[1] == '/')) {
      cur_dir_ = true;
      rest_.remove_prefix(1);
    }
  }
  // The next component's text ("/" for the root), or false at the end.
  bool next(std::string_view* out) {
    if (root_) {
      root_ = false;
      *out = "/";
      return true;
    }
    if (cur_dir_) {
      cur_dir_ = false;
      *out = ".";
      return true;
    }
    // Runs of `/` collapse and inner `.` parts are dropped: `a//./b/` gives `a`, `b` and then the
    // end. `..` is handed out as it stands, not resolved.
    for (;;) {
      while (!rest_.empty() && rest_[0] == '/') rest_.remove_prefix(1);
      if (rest_.empty()) return false;
      std::size_t slash = rest_.find('/');
      std::string_view part = rest_.substr(0, slash);
      rest_.remove_prefix(slash == std::string_view::npos ? rest_.size() : slash);
      if (part == ".") continue;
      *out = part;
      return true;
    }
  }

 private:
  std::string_view rest_;
  bool root_ = false;
  bool cur_dir_ = false;
};

// `scripts` or `path` as the key of one entry of the keyed form.
bool is_key(const syntax::ParseStream& s, std::string_view name) {
  // Ruling out a following `::` keeps a path such as `path::x` from being taken for the key.
  return s.peek_keyword(name) && !s.peek_punct_at(1, "::");
}

// The keyed form `path = "dir", scripts("a", ...), ...`, or an empty inside.
Result<std::pair<FixturesType, Vec<syntax::LitStr>>> parse_keyed(syntax::ParseStream s) {
  FixturesType type;
  Vec<syntax::LitStr> strings;
  while (!s.is_empty()) {
    if (is_key(s, "path")) {
      if (type.kind != FixturesKind::Unset) return s.error("`path` must be the first argument of `fixtures`");
      KELP_CHECK(parse_fixtures_path_args(type, s));
    } else if (is_key(s, "scripts")) {
      // `type.kind` alone enforces the order of the keys: it leaves Unset when `path` has been
      // read, which also rules out a second `path`.
      if (type.kind != FixturesKind::CustomDir)
        return s.error("`scripts` must be the second argument of `fixtures` and used together with `path`");
      KELP_CHECK(parse_fixtures_scripts_args(type, s, strings));
    } else {
      return s.error("unexpected fixture meta");
    }
    if (s.is_empty()) break;
    KELP_CHECK(s.expect_punct(","));
  }
  KELP_CHECK(s.finish());
  return std::make_pair(std::move(type), std::move(strings));
}

// A comma-separated list of string literals filling `s`, trailing comma allowed.
Status parse_lit_str_list(syntax::ParseStream& s, Vec<syntax::LitStr>& out) {
  while (!s.is_empty()) {
    KELP_TRY(lit, syntax::parse_lit_str(s));
    out.push_back(std::move(lit));
    if (s.is_empty()) break;
    KELP_CHECK(s.expect_punct(","));
  }
  return s.finish();
}

// The string form: every literal through parse_fixtures_args.
Result<std::pair<FixturesType, Vec<syntax::LitStr>>> parse_string_form(syntax::ParseStream s) {
  Vec<syntax::LitStr> literals;
  KELP_CHECK(parse_lit_str_list(s, literals));
  FixturesType type;
  Vec<syntax::LitStr> strings;
  for (syntax::LitStr& lit : literals) KELP_CHECK(parse_fixtures_args(type, std::move(lit), strings));
  return std::make_pair(std::move(type), std::move(strings));
}

// `migrations = <value>`.
Status parse_migrations(const syntax::Meta& m, MigrationsOpt& source) {
  // Success leaves a kind other than Auto, so this catches a repeat of either key in either order,
  // even after `migrations = false`.
  if (source.kind != MigrationsKind::Auto) return spanning(m.range, kRepeatedMigrations);
  const Token* lit = recurse_lit_lookup(m.value);
  if (lit == nullptr) return spanning(m.path.range, "expected string or `false`");
  if (syntax::lit_str_of(*lit)) {
    source.kind = MigrationsKind::Directory;
    // Only a pointer is stored, so the token must still be alive when the expansion reads it.
    source.directory = lit;
  } else if (lit->is_ident("false")) {
    source.kind = MigrationsKind::Off;
  } else if (lit->is_ident("true")) {
    return Error::at(lit->span, "`migrations = true` is redundant");
  } else {
    return Error::at(lit->span, "expected string or `false`");
  }
  return ok_status();
}

// `migrator = "<rust path>"`.
Status parse_migrator(const syntax::Meta& m, MigrationsOpt& source) {
  if (source.kind != MigrationsKind::Auto) return spanning(m.path.range, kRepeatedMigrations);
  Optional<syntax::LitStr> lit;
  // The value must be exactly one literal token. Unlike `migrations`, this key does not look
  // through an invisible group.
  if (m.value.kind == syntax::ExprKind::Lit && m.value.range.end - m.value.range.begin == 1)
    lit = syntax::lit_str_of(*m.value.range.begin);
  if (!lit) return spanning(m.path.range, "expected string");
  KELP_TRY(path, syntax::parse_lit_str_as_path(*lit));
  source.kind = MigrationsKind::UserMigrator;
  source.migrator = std::move(path);
  return ok_status();
}

}  // namespace args_detail

Result<Vec<syntax::Meta>> parse_meta_items(const TokenStream& args) {
  syntax::ParseStream s(args);
  KELP_TRY(list, syntax::parse_meta_list(s));
  KELP_CHECK(s.finish());
  return list;
}

// Several `fixtures` lists add up in source order, each with its own kind. The style is tested
// along with the name, so `fixtures = "a"` or `migrations("a")` ends in the unknown-argument
// error.
Result<TestAttrArgs> parse_args(const Vec<syntax::Meta>& list) {
  TestAttrArgs out;
  for (const syntax::Meta& m : list) {
    if (m.style == syntax::MetaStyle::List && m.path.is_ident("fixtures")) {
      KELP_TRY(set, parse_fixtures(syntax::ParseStream::group_content(m.group)));
      out.fixture_sets.push_back(std::move(set));
    } else if (m.style == syntax::MetaStyle::NameValue && m.path.is_ident("migrations")) {
      KELP_CHECK(args_detail::parse_migrations(m, out.migration_source));
    } else if (m.style == syntax::MetaStyle::NameValue && m.path.is_ident("migrator")) {
      KELP_CHECK(args_detail::parse_migrator(m, out.migration_source));
    } else {
      return args_detail::spanning(m.range, args_detail::kUnknownArg);
    }
  }
  return out;
}

// `content` is passed by value both times, so the string form starts again at the first token. An
// empty inside already succeeds in the keyed form, with kind Unset and no strings.
Result<std::pair<FixturesType, Vec<syntax::LitStr>>> parse_fixtures(syntax::ParseStream content) {
  auto keyed = args_detail::parse_keyed(content);
  if (keyed.ok()) return keyed;
  return args_detail::parse_string_form(content);
}

// `s` must stand at the key, which is skipped unchecked. `type` changes only after the literal has
// parsed.
Status parse_fixtures_path_args(FixturesType& type, syntax::ParseStream& s) {
  s.bump();  // `path`
  KELP_CHECK(s.expect_punct("="));
  KELP_TRY(dir, syntax::parse_lit_str(s));
  type.kind = FixturesKind::CustomDir;
  type.dir = std::move(dir);
  return ok_status();
}

Status parse_fixtures_scripts_args(const FixturesType& type, syntax::ParseStream& s,
                                   Vec<syntax::LitStr>& strings) {
  (void)type;
  s.bump();  // `scripts`
  KELP_TRY(group, s.parse_group(Delimiter::Parenthesis));
  syntax::ParseStream inside = syntax::ParseStream::group_content(group);
  return args_detail::parse_lit_str_list(inside, strings);
}

// The first string picks the kind: `users` has one component, so the list becomes DefaultDir and a
// later `./a.sql`, with two, is refused. A refused string is not appended.
Status parse_fixtures_args(FixturesType& type, syntax::LitStr literal, Vec<syntax::LitStr>& strings) {
  const bool is_file_path = path_component_count(literal.value) > 1;
  if (type.kind == FixturesKind::Unset) type.kind = is_file_path ? FixturesKind::FilePaths : FixturesKind::DefaultDir;
  switch (type.kind) {
    case FixturesKind::DefaultDir:
      if (is_file_path) return Error::at(literal.span, "expected only relative path fixtures");
      break;
    case FixturesKind::FilePaths: {
      if (!is_file_path) return Error::at(literal.span, "expected only explicit path fixtures");
      std::string_view extension;
      // The match is exact, so `db/a.SQL` is refused just like `db/a`.
      if (!path_extension(literal.value, &extension) || extension != "sql")
        return Error::at(literal.span, "expected explicit path fixtures to have `.sql` extension");
      break;
    }
    case FixturesKind::CustomDir:
      return Error::at(literal.span, "custom relative path fixtures must be defined in `scripts` argument");
    case FixturesKind::Unset:
      break;
  }
  strings.push_back(std::move(literal));
  return ok_status();
}

const Token* recurse_lit_lookup(const syntax::Expr& expression) { return syntax::literal_through_groups(expression); }

// `a.sql` counts 1, while `./a.sql` and `/a.sql` count 2, so a leading `./` is enough to make a
// fixture string an explicit path.
std::size_t path_component_count(std::string_view path) {
  args_detail::Components components(path);
  std::size_t n = 0;
  std::string_view part;
  while (components.next(&part)) ++n;
  return n;
}

bool path_extension(std::string_view path, std::string_view* extension) {
  args_detail::Components components(path);
  std::string_view part, last;
  bool any = false;
  while (components.next(&part)) {
    last = part;
    any = true;
  }
  // An empty path, a root and the dot components have no file name to split.
  if (!any || last == "/" || last == "." || last == "..") return false;
  std::size_t dot = last.rfind('.');
  // A dot in first place does not start an extension, so `.sql` has none. `a.` has an empty one
  // and still returns true. `extension` is written only on success.
  if (dot == std::string_view::npos || dot == 0) return false;
  *extension = last.substr(dot + 1);
  return true;
}

}  // namespace kelp::test_attr
