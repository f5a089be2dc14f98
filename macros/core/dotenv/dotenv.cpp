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

DotEnvValues values_of(std::string_view bytes) {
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

// The nearest `.env` regular file from the working directory up to the root; none after the
// first error other than "not found".
Optional<std::string> find_upwards() {
  Optional<std::string> dir = current_directory();
  if (!dir) return std::nullopt;
  for (std::string d = *dir;; d = parent_directory(d)) {
    const std::string candidate = fs::join_path(d, ".env");
    IoResult<fs::Metadata> meta = fs::metadata(candidate);
    if (meta.ok()) {
      if (meta->is_file()) return candidate;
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
    IoResult<std::string> bytes = fs::read_file(in_package);
    if (bytes.ok()) return load_detail::values_of(*bytes);
    // A directory opens but cannot be read: like any read error, that ends the scan with no
    // values. Every other failure is one of opening the file.
    if (bytes.error().code() == EISDIR) return {};
    throw Panic{"failed to load environment from " + debug_str(in_package) + ", " + bytes.error().display()};
  }
  Optional<std::string> found = load_detail::find_upwards();
  if (!found) return {};
  IoResult<std::string> bytes = fs::read_file(*found);
  if (!bytes.ok()) return {};
  return load_detail::values_of(*bytes);
}

}  // namespace kelp::dotenv
