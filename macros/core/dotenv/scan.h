// dotenv/scan.h - the `.env` file syntax: logical lines (quoted sections may span lines),
// comments, `export`, quoting, escapes and `$name` / `${name}` substitutions.
#ifndef KELP_DOTENV_SCAN_H
#define KELP_DOTENV_SCAN_H

#include <string>
#include <string_view>

#include "base/vec.h"

namespace kelp::dotenv {

struct Entry {
  std::string key;
  std::string value;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The entries of a `.env` file's bytes, in order. Substitutions take the process environment's
// value of the name, else the value an earlier entry of the file gave it, else nothing.
// Malformed lines give no entry; a line that is not valid UTF-8 is dropped with the
// unfinished logical line it belongs to. Text inserted by substitutions is limited to 1 MiB
// for the whole file (a line past it is malformed), so no file can expand without bound.
Vec<Entry> scan(std::string_view bytes);

}  // namespace kelp::dotenv

#endif
