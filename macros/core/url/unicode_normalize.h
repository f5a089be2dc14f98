// url/unicode_normalize.h - Unicode Normalization Form C of a code point string, from the
// generated tables of url/idna_tables.h.
#ifndef KELP_URL_UNICODE_NORMALIZE_H
#define KELP_URL_UNICODE_NORMALIZE_H

#include <string_view>

#include "url/code_points.h"

namespace kelp::unicode {

// `text` in NFC (canonical decomposition, canonical ordering, canonical composition).
CodePoints to_nfc(std::u32string_view text);

// Puts `text` in NFC; true when that changed it.
bool normalize_nfc(CodePoints& text);

// Whether `text` is in NFC already.
bool is_nfc(std::u32string_view text);

}  // namespace kelp::unicode

#endif
