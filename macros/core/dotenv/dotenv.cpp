// dotenv/dotenv.cpp - the `.env` file choice and the three settings taken from it.
#include "dotenv/dotenv.h"

#include <string_view>

#include "unicode/debug_str.h"
#include "sys/env.h"
#include "sys/fs.h"
#include "sys/path.h"
#include "base/result.h"
#include "dotenv/scan.h"

namespace kelp::dotenv {
namespace load_detail {

DotEnvValues values_of(std::string_view bytes) {
  DotEnvValues values;
  for (Entry& entry : scan(bytes)) {
    if (entry.key == "DATABASE_URL") values.database_url = std::move(entry.value);
    else if (entry.key == "KELP_OFFLINE") values.offline = std::move(entry.value);
    else if (entry.key == "KELP_OFFLINE_DIR") values.offline_dir = std::move(entry.value);
  }
  return values;
}

// The nearest `.env` regular file from the working directory up to the root; none after the
// first error other than "not found".
Optional<std::string> find_upwards() {
  Optional<std::string> dir = current_dir();
  while (dir) {
    const std::string candidate = fs::join_path(*dir, ".env");
    IoResult<fs::Metadata> meta = fs::metadata(candidate);
    if (meta.ok()) {
      if (meta->is_file()) return candidate;
    } else if (!meta.error().is_not_found()) {
      return std::nullopt;
    }
    dir = fs::parent_directory(*dir);
  }
  return std::nullopt;
}

}  // namespace load_detail

DotEnvValues load_dot_env(const std::string& manifest_dir) {
  const std::string in_package = fs::join_path(manifest_dir, ".env");
  if (fs::metadata(in_package).ok()) {
    IoResult<std::string> bytes = fs::read_file(in_package);
    if (bytes.ok()) return load_detail::values_of(*bytes);
    // A directory opens but cannot be read: like any read error, that ends the scan with no
    // values. Every other failure is one of opening the file (on Windows, where a directory
    // does not open, that includes a directory).
    if (bytes.error().is_a_directory()) return {};
    throw Panic{"failed to load environment from " + debug_str(in_package) + ", " + bytes.error().display()};
  }
  Optional<std::string> found = load_detail::find_upwards();
  if (!found) return {};
  IoResult<std::string> bytes = fs::read_file(*found);
  if (!bytes.ok()) return {};
  return load_detail::values_of(*bytes);
}

}  // namespace kelp::dotenv
