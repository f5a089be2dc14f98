// drivers/common/prepare.h - the query data files that `cargo kelp prepare` asks for: after a
// query is described online, its data file is written into the directory the tool names. These
// are the only files the macros ever write.
#ifndef KELP_DRIVERS_COMMON_PREPARE_H
#define KELP_DRIVERS_COMMON_PREPARE_H

#include <string>
#include <string_view>

#include "base/result.h"

namespace kelp::drivers {

// Set by `cargo kelp prepare` to the absolute directory that collects the data files; when it
// is unset, nothing is written.
inline constexpr std::string_view kPrepareDirVariable = "KELP_PREPARE_DIR";

// The content of the data file of `sql`: an object with `db_name`, `query`, `describe` (the
// driver's JSON text, kept as given) and `hash`, one member a line. The same input always gives
// the same bytes, so that files prepared twice compare equal. A plain error when `describe_json`
// is not one JSON value.
Result<std::string> prepared_query_document(std::string_view db_name, std::string_view sql,
                                            std::string_view describe_json);

// Writes the data file of `sql` (`query-<hash>.json`) into `dir`, atomically. An existing file
// of that name is replaced only when it reads as a query data file; anything else there is left
// alone and named in a plain error, as is any failure to write.
Status save_prepared_query_in(const std::string& dir, std::string_view db_name, std::string_view sql,
                              std::string_view describe_json);

// Called by a driver after it has described a query online: when `KELP_PREPARE_DIR` is set, the
// query's data file is written there (save_prepared_query_in); when it is unset, nothing is done.
// A value that is not an absolute path is a plain error.
Status save_prepared_query(std::string_view db_name, std::string_view sql, std::string_view describe_json);

}  // namespace kelp::drivers

#endif
