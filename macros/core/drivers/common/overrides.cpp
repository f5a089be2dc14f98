// drivers/common/overrides.cpp - reading the markers of a column alias.
#include "drivers/common/overrides.h"

namespace kelp::drivers {
namespace overrides_detail {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace overrides_detail

ColumnOverride parse_column_override(std::string_view column_name) {
  using overrides_detail::trim;
  ColumnOverride out;
  std::string_view name = column_name;
  // The first `:` not part of a `::` path separator starts the type; a name never holds `:`.
  std::size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    out.type = std::string(trim(name.substr(colon + 1)));
    name = name.substr(0, colon);
  }
  name = trim(name);
  if (!name.empty() && name.back() == '!') {
    out.nullability = ColumnOverride::Nullability::NotNull;
    name.remove_suffix(1);
  } else if (!name.empty() && name.back() == '?') {
    out.nullability = ColumnOverride::Nullability::Nullable;
    name.remove_suffix(1);
  }
  out.field = std::string(trim(name));
  return out;
}

}  // namespace kelp::drivers
