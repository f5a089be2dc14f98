// drivers/sqlite/url.h - the database file a `sqlite:` URL names: `sqlite://PATH`,
// `sqlite:PATH` or `sqlite:///ABSOLUTE/PATH`, percent-escapes decoded, a query (`?mode=ro`,
// ...) ignored, as the file is always opened read-only. A relative PATH is relative to the
// package root.
#ifndef KELP_DRIVERS_SQLITE_URL_H
#define KELP_DRIVERS_SQLITE_URL_H

#include <string>
#include <string_view>

#include "base/result.h"

namespace kelp::drivers::sqlite {

// The path of the database file of `url`, joined to `package_root` when relative; a plain
// error for an in-memory database or a URL without a path.
Result<std::string> database_path(std::string_view url, std::string_view package_root);

}  // namespace kelp::drivers::sqlite

#endif
