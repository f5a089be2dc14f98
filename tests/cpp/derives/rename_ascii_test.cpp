// rename_all takes a shortcut for names made only of ASCII characters; it must give exactly what
// the general path gives. A trailing U+00B7 (neither alphanumeric nor cased) sends a name down
// the general path without changing its words.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "derives/rename.h"

namespace kelp {
namespace {

TEST(DeriveRenameAscii, ShortcutMatchesTheGeneralPath) {
  const RenameConvention conventions[] = {
      RenameConvention::LowerCase, RenameConvention::UpperCase,  RenameConvention::SnakeCase,
      RenameConvention::ScreamingSnakeCase, RenameConvention::KebabCase, RenameConvention::CamelCase,
      RenameConvention::PascalCase};
  const std::string alphabet = "aAbBzZ09_-xXyY";
  const std::string middle_dot = "\xc2\xb7";
  std::mt19937 random(7);
  std::vector<std::string> names = {"", "_", "user_id", "UserId", "userID", "JSONValue", "MyJSONParser",
                                    "Foo2Bar", "V2Beta", "__a__b__", "r#type", "HTTP2Server", "a1B2c3"};
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    for (int n = random() % 10; n > 0; --n) name += alphabet[random() % alphabet.size()];
    names.push_back(name);
  }
  for (const std::string& name : names) {
    for (RenameConvention c : conventions) {
      std::string general = rename_all(name + middle_dot, c);
      bool whole = c == RenameConvention::LowerCase || c == RenameConvention::UpperCase;
      if (whole) {
        ASSERT_GE(general.size(), middle_dot.size());
        general.resize(general.size() - middle_dot.size());
      }
      ASSERT_EQ(rename_all(name, c), general) << name << " convention " << static_cast<int>(c);
    }
  }
}

}  // namespace
}  // namespace kelp
