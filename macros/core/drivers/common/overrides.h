// drivers/common/overrides.h - what a user asserts in a column's alias: `"name!"` (not null),
// `"name?"` (nullable), `"name: Type"` (this Rust type), `"name!: Type"`, `"name?: Type"`.
#ifndef KELP_DRIVERS_COMMON_OVERRIDES_H
#define KELP_DRIVERS_COMMON_OVERRIDES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/optional.h"

namespace kelp::drivers {

struct ColumnOverride {
  std::string field;                 // the name without its markers, trimmed
  enum class Nullability : std::uint8_t { Inferred, NotNull, Nullable };
  Nullability nullability = Nullability::Inferred;
  Optional<std::string> type;        // the Rust type's text after `:`, trimmed
};

// The overrides in a column name; a name without markers is the field name itself.
ColumnOverride parse_column_override(std::string_view column_name);

}  // namespace kelp::drivers

#endif
