// query/data.cpp - locating, reading and caching offline query data files.
#include "query/data.h"

#include "json/documents.h"
#include "sys/fs.h"
#include "base/sha2.h"

namespace kelp::query {
namespace data_detail {

bool exists(const std::string& path) { return fs::metadata(path).ok(); }

}  // namespace data_detail

std::string hash_string(std::string_view text) { return hex_lower(sha256(text)); }

std::string data_file_name(std::string_view sql) { return "query-" + hash_string(sql) + ".json"; }

Optional<std::string> locate_data_file(const Metadata& metadata, std::string_view sql) {
  const std::string name = data_file_name(sql);
  if (metadata.offline_dir) {
    std::string path = fs::join_path(*metadata.offline_dir, name);
    if (data_detail::exists(path)) return path;
  }
  std::string in_package = fs::join_path(fs::join_path(metadata.manifest_dir, ".kelp"), name);
  if (data_detail::exists(in_package)) return in_package;
  std::string in_workspace = fs::join_path(fs::join_path(metadata.workspace_root(), ".kelp"), name);
  if (data_detail::exists(in_workspace)) return in_workspace;
  return std::nullopt;
}

Result<SharedQueryData> from_data_file(const std::string& path, std::string_view sql) {
  auto cache = OFFLINE_DATA_CACHE().lock();
  if (const SharedQueryData* cached = cache->find(path)) {
    if ((*cached)->query != sql) return Error::plain_error("hash collision for saved query data");
    return *cached;
  }
  IoResult<std::string> text = fs::read_text_file(path);
  if (!text)
    return Error::plain_error("failed to read saved query path " + fs::display_path(path) + ": " +
                              text.error().display());
  Result<json::OfflineQueryDocument, json::JsonError> doc = json::read_offline_query_data(*text);
  if (!doc) return Error::plain_error(std::move(doc).error().message);
  if (doc->query != sql) return Error::plain_error("hash collision for saved query data");
  json::OfflineQueryDocument& d = *doc;
  auto data = SharedQueryData::make(
      DynQueryData{std::move(d.db_name), std::move(d.query), std::move(d.describe), std::move(d.hash)});
  cache->emplace(path, data);
  return data;
}

Guarded<OfflineDataMap>& OFFLINE_DATA_CACHE() {
  // Never destroyed: the host may still expand on another thread while the process exits.
  static auto* map = new Guarded<OfflineDataMap>();
  return *map;
}

}  // namespace kelp::query
