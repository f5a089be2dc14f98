// dotenv/dotenv.cpp - the `.env` file choice and the three settings taken from it.
#include "dotenv/dotenv.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "unicode/debug_str.h"
#include "sys/fs.h"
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

Optional<std::string> current_directory() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

// The parent of an absolute directory path as getcwd gives it (no trailing '/'); "/" is its
// own parent.
std::string parent_directory(const std::string& dir) {
  const std::size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// Whether a `.env` found above the package may steer the build: the entry and the file it
// names are owned by the effective user or root, and the file is not writable by others.
// Anyone can create a `.env` in a shared directory such as /tmp.
bool is_trusted(const std::string& candidate, const fs::Metadata& file) {
  const std::uint32_t user = static_cast<std::uint32_t>(::geteuid());
  auto owned = [user](const fs::Metadata& m) { return m.owner == user || m.owner == 0; };
  if (!owned(file) || (file.permissions & 02) != 0) return false;
  IoResult<fs::Metadata> entry = fs::symlink_metadata(candidate);
  return entry.ok() && owned(*entry);
}

// The nearest trusted `.env` regular file from the working directory up to the root; none after
// the first error other than "not found".
Optional<std::string> find_upwards() {
  Optional<std::string> dir = current_directory();
  if (!dir) return std::nullopt;
  for (std::string d = *dir;; d = parent_directory(d)) {
    const std::string candidate = fs::join_path(d, ".env");
    IoResult<fs::Metadata> meta = fs::metadata(candidate);
    if (meta.ok()) {
      if (meta->is_file() && is_trusted(candidate, *meta)) return candidate;
    } else if (meta.error().code() != ENOENT) {
      return std::nullopt;
    }
    if (d == "/") return std::nullopt;
  }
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
