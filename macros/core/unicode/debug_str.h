// unicode/debug_str.h - a text written the way Rust's `{:?}` prints a `str`.
// Used where messages quote user-supplied names (file names) and in debug forms of errors.
#ifndef KELP_UNICODE_DEBUG_STR_H
#define KELP_UNICODE_DEBUG_STR_H

#include <string>
#include <string_view>

namespace kelp {

// `text` (UTF-8; invalid bytes become U+FFFD) in double quotes, with `"` and `\` escaped,
// \t \r \n \0 written so, and other control, non-printable and grapheme-extending characters
// as \u{hex} (unicode/printable.h). `'` is kept as is.
std::string debug_str(std::string_view text);

}  // namespace kelp

#endif
