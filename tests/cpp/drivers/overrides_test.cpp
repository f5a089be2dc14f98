// Alias overrides: the markers users write after a column name.
#include <gtest/gtest.h>

#include "drivers/common/overrides.h"

namespace kelp::drivers {
namespace {

using N = ColumnOverride::Nullability;

TEST(ColumnOverride, Forms) {
  struct Case {
    const char* alias;
    const char* field;
    N nullability;
    const char* type;  // null: none
  } cases[] = {
      {"name", "name", N::Inferred, nullptr},
      {"name!", "name", N::NotNull, nullptr},
      {"name?", "name", N::Nullable, nullptr},
      {"name: i32", "name", N::Inferred, "i32"},
      {"name!: Vec<u8>", "name", N::NotNull, "Vec<u8>"},
      {"name?:  ::my::Id ", "name", N::Nullable, "::my::Id"},
      {" spaced ! ", "spaced", N::NotNull, nullptr},
      {"count(*)", "count(*)", N::Inferred, nullptr},
      {"", "", N::Inferred, nullptr},
  };
  for (const Case& c : cases) {
    ColumnOverride o = parse_column_override(c.alias);
    EXPECT_EQ(o.field, c.field) << c.alias;
    EXPECT_EQ(o.nullability, c.nullability) << c.alias;
    EXPECT_EQ(o.type.has_value(), c.type != nullptr) << c.alias;
    if (c.type != nullptr && o.type) {
      EXPECT_EQ(*o.type, c.type) << c.alias;
    }
  }
}

}  // namespace
}  // namespace kelp::drivers
