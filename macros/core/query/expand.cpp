// query/expand.cpp - from parsed query input to its data source and driver.
#include "query/expand.h"

#include "unicode/debug_str.h"
#include "sys/env.h"

namespace kelp::query {
namespace expand_detail {

constexpr std::string_view kOfflineNoData =
    "`KELP_OFFLINE=true` but there is no cached data for this query, run `cargo kelp prepare` to update "
    "the query cache or unset `KELP_OFFLINE`";
constexpr std::string_view kOnlineNoData =
    "set `DATABASE_URL` to use query macros online, or run `cargo kelp prepare` to update the query cache";

std::string manifest_dir_or_panic() {
  Optional<std::string> dir = env("CARGO_MANIFEST_DIR");
  if (dir) return std::move(*dir);
  throw Panic{"`CARGO_MANIFEST_DIR` must be set: " + env_missing_description("CARGO_MANIFEST_DIR")};
}

// The data source of a package's settings: live unless offline or without a URL.
Result<QueryDataSource> find_source(const Metadata& metadata, std::string_view sql) {
  if (!metadata.offline && metadata.database_url) return live(*metadata.database_url);
  Optional<std::string> path = locate_data_file(metadata, sql);
  if (!path) return Error::plain_error(std::string(metadata.offline ? kOfflineNoData : kOnlineNoData));
  KELP_TRY(data, from_data_file(*path, sql));
  QueryDataSource source;
  source.kind = QueryDataSource::Kind::CacheFile;
  source.data = std::move(data);
  return source;
}

Error no_driver(const QueryDataSource& source) {
  if (source.kind == QueryDataSource::Kind::Database)
    return Error::plain_error("no database driver found matching URL scheme " + debug_str(source.url.scheme()) +
                              "; the corresponding Cargo feature may need to be enabled");
  return Error::plain_error("found cached data for database " + debug_str(source.data->db_name) +
                            " but no matching driver; the corresponding Cargo feature may need to be enabled");
}

}  // namespace expand_detail

Result<QueryDataSource> live(std::string database_url) {
  Result<url::Url, url::ParseError> parsed = url::parse(database_url);
  if (!parsed) return Error::plain_error(std::string(url::message(parsed.error())));
  QueryDataSource source;
  source.kind = QueryDataSource::Kind::Database;
  source.database_url = std::move(database_url);
  source.url = std::move(parsed).value();
  return source;
}

bool matches_driver(const QueryDataSource& source, const DriverDescriptor& driver) {
  if (source.kind == QueryDataSource::Kind::CacheFile) return source.data->db_name == driver.database_name;
  for (std::string_view scheme : driver.schemes)
    if (scheme == source.url.scheme()) return true;
  return false;
}

Result<TokenStream> expand_input(QueryMacroInput input, Slice<const DriverDescriptor> drivers) {
  std::string manifest_dir = expand_detail::manifest_dir_or_panic();
  // Held until the expansion ends, the driver's included: query expansions are serialised.
  auto metadata_map = METADATA().lock();
  const Metadata* metadata = metadata_map->find(manifest_dir);
  if (metadata == nullptr) metadata = &metadata_map->emplace(manifest_dir, init_metadata(manifest_dir));
  KELP_TRY(source, expand_detail::find_source(*metadata, input.sql));
  for (const DriverDescriptor& driver : drivers)
    if (matches_driver(source, driver)) return driver.expand(std::move(input), std::move(source));
  return expand_detail::no_driver(source);
}

}  // namespace kelp::query
