// query/expand.h - the query macro's expander: find the query's data source (a database URL, or
// offline data) and hand it to the first driver that serves it.
#ifndef KELP_QUERY_EXPAND_H
#define KELP_QUERY_EXPAND_H

#include <cstdint>
#include <string>
#include <string_view>

#include "query/data.h"
#include "query/input.h"
#include "url/url.h"
#include "tokens/token.h"
#include "base/result.h"
#include "base/slice.h"

namespace kelp::query {

struct QueryDataSource {
  enum class Kind : std::uint8_t { Database, CacheFile };
  Kind kind = Kind::Database;
  std::string database_url;  // Database: the URL text as configured
  url::Url url;              // Database: the URL parsed from it
  SharedQueryData data;      // CacheFile: the offline data
};

// One database driver offered to the expander.
struct DriverDescriptor {
  std::string_view database_name;    // matched exactly against cached data's `db_name`
  Slice<const std::string_view> schemes;  // the URL schemes the driver serves
  Result<TokenStream> (*expand)(QueryMacroInput input, QueryDataSource source) = nullptr;
};

// A Database source for `database_url`, or a plain error with the URL parser's message.
Result<QueryDataSource> live(std::string database_url);

// True when `driver` serves `source`: its scheme (Database) or its db_name (CacheFile) matches.
bool matches_driver(const QueryDataSource& source, const DriverDescriptor& driver);

// The expansion, tried against `drivers` in order. Every failure is a plain error; panics
// (kelp::Panic) when CARGO_MANIFEST_DIR is unset or the build environment is broken.
Result<TokenStream> expand_input(QueryMacroInput input, Slice<const DriverDescriptor> drivers);

}  // namespace kelp::query

#endif
