// drivers/common/prepare.cpp - writing query data files for `cargo kelp prepare`.
#include "drivers/common/prepare.h"

#include "query/data.h"
#include "json/documents.h"
#include "json/value.h"
#include "sys/env.h"
#include "sys/fs.h"
#include "sys/path.h"
#include "sys/write.h"

namespace kelp::drivers {
namespace prepare_detail {

// Builds the JSON data file of a described query and puts it in the directory that an environment
// variable names. Control runs from save_prepared_query, which settles the directory, to
// save_prepared_query_in, which builds the document, checks the target path and only then writes.
// An error at one step ends the call before the next, so a bad description or an occupied path
// leaves the disk as it was.
bool is_absolute(std::string_view path) {
#ifdef _WIN32
  // `C:\dir` or `\\server\share`, `\\?\C:\dir`; not `\dir` or `C:dir`, which depend on the current drive.
  return (path.size() >= 3 && path[1] == ':' && fs::is_separator(path[2])) ||
         (path.size() >= 2 && fs::is_separator(path[0]) && fs::is_separator(path[1]));
#else
  return !path.empty() && path[0] == '/';
#endif
}

// Whether the file at `path` may be replaced: nothing is there, or a query data file is.
Status check_replaceable(const std::string& path) {
  IoResult<fs::Metadata> meta = fs::symlink_metadata(path);
  if (!meta) {
    // Only "not found" counts as a free path. After another failure, what is there remains
    // unknown, so the write is refused.
    if (meta.error().is_not_found()) return ok_status();
    return Error::plain_error("cannot write query data file " + fs::display_path(path) + ": " +
                              meta.error().display());
  }
  const std::string refusal = "cannot write query data file " + fs::display_path(path) +
                              ": something other than a query data file is there, and is left as it is";
  if (!meta->is_file()) return Error::plain_error(refusal);
  IoResult<std::string> text = fs::read_text_file(path);
  if (!text) return Error::plain_error(refusal);
  // The parsed value is dropped: this tests the form alone and doesn't compare the query inside,
  // so stale data under the same name is replaced.
  if (!json::read_offline_query_data(*text)) return Error::plain_error(refusal);
  return ok_status();
}

}  // namespace prepare_detail

Result<std::string> prepared_query_document(std::string_view db_name, std::string_view sql,
                                            std::string_view describe_json) {
  // Parsed only as a check. The raw text is spliced in unquoted below, so invalid JSON here would
  // break the whole document.
  Result<json::Value, json::JsonError> describe = json::parse(describe_json);
  if (!describe)
    return Error::plain_error("the description of this query is not valid JSON: " + describe.error().message);
  std::string out = "{\n  \"db_name\": ";
  json::append_json_string(out, db_name);
  out += ",\n  \"query\": ";
  json::append_json_string(out, sql);
  out += ",\n  \"describe\": ";
  out += describe_json;
  out += ",\n  \"hash\": ";
  json::append_json_string(out, query::hash_string(sql));
  out += "\n}\n";
  return out;
}

Status save_prepared_query_in(const std::string& dir, std::string_view db_name, std::string_view sql,
                              std::string_view describe_json) {
  KELP_TRY(document, prepared_query_document(db_name, sql, describe_json));
  // The name comes from the SQL alone, not from db_name: the same SQL prepared for two databases
  // lands on one path, and the later write stays.
  const std::string path = fs::join_path(dir, query::data_file_name(sql));
  KELP_CHECK(prepare_detail::check_replaceable(path));
  IoResult<Unit> written = fs::write_file_atomically(path, document);
  if (!written)
    return Error::plain_error("failed to write query data file " + fs::display_path(path) + ": " +
                              written.error().display());
  return ok_status();
}

Status save_prepared_query(std::string_view db_name, std::string_view sql, std::string_view describe_json) {
  Optional<std::string> dir = env(kPrepareDirVariable);
  if (!dir) return ok_status();
  // A relative path would resolve against the working directory of whichever process runs this.
  if (!prepare_detail::is_absolute(*dir))
    return Error::plain_error("`KELP_PREPARE_DIR` must be an absolute directory, not \"" + fs::display_path(*dir) + "\"");
  return save_prepared_query_in(*dir, db_name, sql, describe_json);
}

}  // namespace kelp::drivers
