// Every code template of the core, built from its folder's table and filled with the arguments the
// table says its emit sites pass: a placeholder misspelt, missing or left over, or a list used
// outside a repetition, fails here, not in the build of the first user whose input reaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/arena.h"
#include "base/result.h"
#include "derives/templates.h"
#include "drivers/common/templates.h"
#include "drivers/postgres/templates.h"
#include "drivers/sqlite/templates.h"
#include "migrate/templates.h"
#include "quote/quote.h"
#include "support/token_structure.h"
#include "test_attr/templates.h"

namespace kelp {
namespace {

struct Table {
  std::string file;  // below macros/core
  Slice<const TemplateSource> entries;
};

const Table kTables[] = {
    {"derives/templates.h", kDeriveTemplates},
    {"drivers/common/templates.h", kDriverTemplates},
    {"drivers/postgres/templates.h", kPostgresTemplates},
    {"drivers/sqlite/templates.h", kSqliteTemplates},
    {"migrate/templates.h", kMigrateTemplates},
    {"test_attr/templates.h", kTestAttrTemplates},
};

// Builds `source` and emits it with one identifier for each plain argument of its table entry
// and a list of two for each `name*`: the panic's message, or "" when it emits well-formed tokens.
std::string fill_error(const TemplateSource& source) {
  Token x;
  x.kind = TokenKind::Ident;
  x.text = "x";
  QuoteList two;
  two.push(x);
  two.push(x);
  std::vector<QuoteArg> args;
  std::string_view rest = source.args;
  while (!rest.empty()) {
    std::size_t space = rest.find(' ');
    std::string_view name = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    if (name.empty()) return "empty argument name in \"" + std::string(source.args) + "\"";
    if (name.back() == '*') args.emplace_back(name.substr(0, name.size() - 1), two);
    else args.emplace_back(name, x);
  }
  try {
    Template t(source);
    TokenStream out;
    t.emit_args(out, Slice<const QuoteArg>(args.data(), args.size()));
    if (!testing::well_formed(out.tokens().begin(), out.tokens().end())) return "groups not well formed";
  } catch (const Panic& p) {
    return p.message;
  }
  return "";
}

TEST(TemplateTables, EveryTemplateFillsWithItsEmitSitesArguments) {
  for (const Table& table : kTables)
    for (const TemplateSource& entry : table.entries)
      EXPECT_EQ(fill_error(entry), "") << table.file << ": " << entry.key;
  clear_text_arena();
}

// A template is found by its key, the first entry of that key: a second would never be used.
TEST(TemplateTables, KeysAreUniqueInTheirTable) {
  for (const Table& table : kTables) {
    std::set<std::string_view> keys;
    for (const TemplateSource& entry : table.entries)
      EXPECT_TRUE(keys.insert(entry.key).second) << table.file << ": " << entry.key << " twice";
  }
}

// A table the tests above do not know would go unchecked.
TEST(TemplateTables, EveryTableOfTheCoreIsHere) {
  std::filesystem::path core = std::filesystem::path(KELP_SOURCE_DIR) / "macros" / "core";
  std::set<std::string> found, known;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(core))
    if (entry.path().filename() == "templates.h") found.insert(entry.path().lexically_relative(core).generic_string());
  for (const Table& table : kTables) known.insert(table.file);
  EXPECT_EQ(found, known);
}

// What the fill reports for an entry whose text and arguments disagree.
TEST(TemplateTables, DisagreementsBetweenTextAndArgumentsAreReported) {
  struct Case {
    const char* text;
    const char* args;
    const char* error;  // a part of the message; "" for none
  };
  const Case cases[] = {
      {"f(#a, #b)", "a b", ""},
      {"f(#a, #(#b),*)", "a b*", ""},
      {"f(#a, #bb)", "a b", "placeholder #bb has no value"},
      {"f(#a)", "a b", "no placeholder #b"},
      {"f(#a)", "a a", "#a given twice"},
      {"f(#(#a),*)", "a", "repetition uses no list"},
      {"f(#a)", "a*", "list #a used outside a repetition"},
      {"f(#a", "a", "bad template"},
  };
  for (const Case& c : cases) {
    std::string error = fill_error(TemplateSource{"case", c.text, c.args});
    if (*c.error == 0) EXPECT_EQ(error, "") << c.text;
    else EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
  clear_text_arena();
}

}  // namespace
}  // namespace kelp
