// query/data.h - offline query data: one JSON file per SQL text ("query-<sha256>.json"), where
// it is looked for, and the process-wide cache of the files read.
#ifndef KELP_QUERY_DATA_H
#define KELP_QUERY_DATA_H

#include <string>
#include <string_view>

#include "json/value.h"
#include "query/metadata.h"
#include "base/counted.h"
#include "sys/lock.h"
#include "base/optional.h"
#include "base/result.h"
#include "base/string_map.h"

namespace kelp::query {

// One data file as read. Owns all of its data: it outlives the call that read it.
struct DynQueryData {
  std::string db_name;
  std::string query;
  json::Value describe;
  std::string hash;
};

// Cached records are shared, never changed after they are stored.
using SharedQueryData = Counted<const DynQueryData>;

// 64 lowercase hexadecimal digits of the SHA-256 of `text`.
std::string hash_string(std::string_view text);
// "query-" + hash_string(sql) + ".json".
std::string data_file_name(std::string_view sql);

// The first existing candidate: <offline_dir>/<name>, <manifest_dir>/.kelp/<name>, then
// <workspace root>/.kelp/<name> (only then is the workspace root looked up). nullopt if none.
Optional<std::string> locate_data_file(const Metadata& metadata, std::string_view sql);

// The data of the file at `path` for `sql`, from the cache or read and cached; a plain error when
// it cannot be read or parsed, or when its query is not `sql`.
Result<SharedQueryData> from_data_file(const std::string& path, std::string_view sql);

// Process-wide: data-file path as looked up to its data. Emptied when a holder was unwound.
using OfflineDataMap = StringMap<SharedQueryData>;
Guarded<OfflineDataMap>& OFFLINE_DATA_CACHE();

}  // namespace kelp::query

#endif
