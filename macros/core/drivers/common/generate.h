// drivers/common/generate.h - the code of a described query, for the three record kinds:
// a record type of its own (inferred), a struct literal of the user's type (`record = T`), or
// the single column's value (`scalar = _`). Online and offline expansion both end here.
#ifndef KELP_DRIVERS_COMMON_GENERATE_H
#define KELP_DRIVERS_COMMON_GENERATE_H

#include <string_view>

#include "base/result.h"
#include "drivers/common/describe.h"
#include "query/input.h"
#include "tokens/token.h"

namespace kelp::drivers {

// Where the runtime keeps the database the query runs on: a module with `query_with(sql, map)`,
// whose value binds arguments (`bind`, `bind_checked`) and runs, and the type of its rows.
struct DatabaseTarget {
  std::string_view module_path;  // such as "::kelp::sqlite"
  std::string_view row_type;     // such as "::kelp::sqlite::SqliteRow"
};

// The query's code; macro errors at the query's source (the SQL literal or file path) for a
// wrong argument count, a column of unknown type, a column name that cannot be a field, and a
// scalar query without exactly one column.
Result<TokenStream> generate_query(const query::QueryMacroInput& input, const Describe& describe,
                                   const DatabaseTarget& target);

}  // namespace kelp::drivers

#endif
