// sys/resolve_path.h - paths written in macros, taken relative to the package being built
// (the directory in CARGO_MANIFEST_DIR).
#ifndef KELP_SYS_RESOLVE_PATH_H
#define KELP_SYS_RESOLVE_PATH_H

#include <string>
#include <string_view>

#include "base/span.h"
#include "base/result.h"

namespace kelp {

// CARGO_MANIFEST_DIR joined with `path` (nothing normalised, the file system not consulted),
// or a macro error at `error_span` when `path` is absolute, has no directory part, or the
// variable is unset or not valid Unicode.
Result<std::string> resolve_path(std::string_view path, SpanId error_span);

}  // namespace kelp

#endif
