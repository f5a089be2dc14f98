// derives/rename.h - the seven `rename_all` conventions and the conversion of a field or
// variant name under one of them.
#ifndef KELP_DERIVES_RENAME_H
#define KELP_DERIVES_RENAME_H

#include <string>
#include <string_view>

#include "base/optional.h"

namespace kelp {

enum class RenameConvention { LowerCase, SnakeCase, UpperCase, ScreamingSnakeCase, KebabCase, CamelCase, PascalCase };

// The convention named by a `rename_all` value ("snake_case", ...); exact and case-sensitive.
Optional<RenameConvention> parse_rename_convention(std::string_view attribute_value);

// `name` (UTF-8 identifier text) converted under `convention`. Never fails; invalid UTF-8
// bytes are read as U+FFFD.
std::string rename_all(std::string_view name, RenameConvention convention);

}  // namespace kelp

#endif
