// drivers/sqlite/affinity.h - the Rust type of a column from its declared type, by SQLite's
// affinity rules (the first that matches, on the upper-cased name): `INT` → i64; `CHAR`, `CLOB`
// or `TEXT` → String; `BLOB` → Vec<u8>; `REAL`, `FLOA` or `DOUB` → f64; otherwise NUMERIC
// affinity: `BOOLEAN`/`BOOL` → bool, date and time names → String, the rest → f64. An empty
// declared type (any value at all) and STRICT's `ANY` have no type.
#ifndef KELP_DRIVERS_SQLITE_AFFINITY_H
#define KELP_DRIVERS_SQLITE_AFFINITY_H

#include <string_view>

#include "base/optional.h"
#include "drivers/common/describe.h"

namespace kelp::drivers::sqlite {

Optional<RustType> rust_type_of_declared(std::string_view declared_type);

}  // namespace kelp::drivers::sqlite

#endif
