// drivers/common/describe.h - what a driver knows of one query without running it: its
// parameters and result columns. Written as JSON into offline query data (`describe`) and read
// back from it, so that online and offline expansion generate from the same record.
#ifndef KELP_DRIVERS_COMMON_DESCRIBE_H
#define KELP_DRIVERS_COMMON_DESCRIBE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/optional.h"
#include "base/result.h"
#include "base/vec.h"
#include "json/value.h"

namespace kelp::drivers {

// The format version written into every record; a record of another version is refused.
inline constexpr std::uint32_t kDescribeVersion = 1;

// The Rust types a driver infers for a column or a parameter: the scalars, then a `Vec` of each
// (a database array). Offline data names them by these names only, so no text from a data file
// becomes code. New types are added at the end of each group, keeping the names of the others.
enum class RustType : std::uint8_t {
  Bool, I64, F64, String, Bytes, I16, I32, F32, Json,
  BoolArray, I64Array, F64Array, StringArray, BytesArray, I16Array, I32Array, F32Array, JsonArray,
};

// "bool", "i64", "f64", "String", "Vec<u8>", "i16", "i32", "f32", "Json" (the runtime's
// `Json<JsonValue>`), and "Vec<T>" of each of these.
std::string_view rust_type_name(RustType type);
Optional<RustType> rust_type_from_name(std::string_view name);

// The array of a scalar type; the element of an array type. Absent for the other kind.
Optional<RustType> array_of(RustType element);
Optional<RustType> element_of(RustType array);

struct DescribedColumn {
  std::string name;                    // as the database reports it (an alias with its overrides)
  Optional<std::string> declared_type; // the origin column's declared type, when there is one
  Optional<RustType> type;             // inferred; absent when unknown
  bool nullable = true;
  Optional<std::string> origin_table;  // the table and column the value comes straight from
  Optional<std::string> origin_column;
};

struct Describe {
  std::uint32_t parameter_count = 0;
  // One entry per parameter, in index order: `?NNN`, `:name`, `@name`, `$name`, or absent for `?`.
  Vec<Optional<std::string>> parameter_names;
  // The type each parameter takes, in index order, absent where it maps to no Rust type; empty
  // when the database does not say (SQLite), so that arguments are not checked against them.
  Vec<Optional<RustType>> parameter_types;
  Vec<DescribedColumn> columns;
};

// The record as compact JSON text (the `describe` value of a data file).
std::string describe_to_json(const Describe& describe);
// The record of a `describe` value; a plain error naming what is wrong when it is not one.
Result<Describe> describe_from_json(const json::Value& value);

}  // namespace kelp::drivers

#endif
