// dotenv/dotenv.cpp - the `.env` file choice and the three settings taken from it.
#include "dotenv/dotenv.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <string_view>

#include "unicode/debug_str.h"
#include "sys/env.h"
#include "sys/fs.h"
#include "sys/path.h"
#include "base/result.h"
#include "dotenv/scan.h"

namespace kelp::dotenv {
namespace load_detail {

// The values of a file as far as it could be read: a read error ends the scan after the last
// whole line before it.
DotEnvValues values_of(const fs::PartialRead& read) {
  std::string_view bytes = read.bytes;
  if (read.error) bytes = bytes.substr(0, bytes.rfind('\n') + 1);
  DotEnvValues values;
  for (Entry& entry : scan(bytes)) {
    if (entry.key == "DATABASE_URL") values.database_url = std::move(entry.value);
    else if (entry.key == "KELP_OFFLINE") values.offline = std::move(entry.value);
    else if (entry.key == "KELP_OFFLINE_DIR") values.offline_dir = std::move(entry.value);
  }
  return values;
}

// Whether a `.env` found above the package may steer the build: the entry and the file it
// names are owned by the effective user or root, and the file is not writable by others.
// Anyone can create a `.env` in a shared directory such as /tmp.
bool is_trusted(const std::string& candidate, const fs::Metadata& file) {
#ifdef _WIN32
  // Windows has no owner or mode bits that say the same: a file's rights are an access control
  // list, and the directories above a package are the user's own (the profile) or the
  // system's. Every `.env` found is taken, as Rust's tools take it there.
  (void)candidate;
  (void)file;
  return true;
#else
  const std::uint32_t user = static_cast<std::uint32_t>(::geteuid());
  auto owned = [user](const fs::Metadata& m) { return m.owner == user || m.owner == 0; };
  if (!owned(file) || (file.permissions & 02) != 0) return false;
  IoResult<fs::Metadata> entry = fs::symlink_metadata(candidate);
  return entry.ok() && owned(*entry);
#endif
}

// The nearest trusted `.env` regular file from the working directory up to the root; none after
// the first error other than "not found".
Optional<std::string> find_upwards() {
  Optional<std::string> dir = current_dir();
  while (dir) {
    const std::string candidate = fs::join_path(*dir, ".env");
    IoResult<fs::Metadata> meta = fs::metadata(candidate);
    if (meta.ok()) {
      if (meta->is_file() && is_trusted(candidate, *meta)) return candidate;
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
    // A read error (a directory, a file past the size bound) keeps what was read; only a file
    // that cannot be opened is fatal.
    IoResult<fs::PartialRead> read = fs::read_file_partial(in_package);
    if (!read) throw Panic{"failed to load environment from " + debug_str(in_package) + ", " + read.error().display()};
    return load_detail::values_of(*read);
  }
  Optional<std::string> found = load_detail::find_upwards();
  if (!found) return {};
  IoResult<fs::PartialRead> read = fs::read_file_partial(*found);
  if (!read) return {};
  return load_detail::values_of(*read);
}

}  // namespace kelp::dotenv
