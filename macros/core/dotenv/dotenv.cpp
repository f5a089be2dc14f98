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

// Whether only the effective user or root can change the directory's entries: it is owned by
// one of them, and not writable by all unless sticky (in a sticky directory only an entry's
// owner may rename or remove it). Anyone can create a `.env` in a shared directory such as /tmp,
// and whoever owns a directory can swap its entries at any time.
bool entries_are_trusted(const fs::Metadata& dir) {
  const bool writable_by_all = (dir.permissions & 02) != 0;
  const bool sticky = (dir.permissions & 01000) != 0;
  return dir.owner_trusted && (!writable_by_all || sticky);
}

// Whether an opened `.env` may steer the build: owned by the effective user or root, and not
// writable by others.
bool content_is_trusted(const fs::Metadata& file) { return file.owner_trusted && (file.permissions & 02) == 0; }

enum class Search { NextDirectory, Stop };

// Examines `<dir>/.env`: a regular file (links followed) whose directory, entry and file are
// trusted is read into `found`; a missing, untrusted or other kind of entry is passed over; any
// other error ends the search. The file's owner and mode are those of the file opened, and its
// entry is looked up in the directory opened, so that a swap of either in between changes
// nothing.
Search examine(const std::string& dir, Optional<fs::PartialRead>& found) {
  const std::string name = ".env";
  auto passed_over_if_missing = [](const IoError& error) {
    return error.is_not_found() ? Search::NextDirectory : Search::Stop;
  };
  IoResult<fs::OpenedDirectory> directory = fs::OpenedDirectory::open(dir);
  if (!directory) return passed_over_if_missing(directory.error());
  IoResult<fs::Metadata> directory_meta = directory->metadata();
  if (!directory_meta) return Search::Stop;
  if (!entries_are_trusted(*directory_meta)) return Search::NextDirectory;

  IoResult<fs::Metadata> entry = directory->entry_metadata(name, false);
  if (!entry) return passed_over_if_missing(entry.error());
  IoResult<fs::Metadata> target = directory->entry_metadata(name, true);
  if (!target) return passed_over_if_missing(target.error());
  if (!target->is_file() || !entry->owner_trusted) return Search::NextDirectory;

  IoResult<fs::OpenedFile> file = fs::OpenedFile::open_in(*directory, name);
  if (!file) return Search::Stop;
  IoResult<fs::Metadata> opened = file->metadata();
  if (!opened) return Search::Stop;
  if (!opened->is_file() || !content_is_trusted(*opened)) return Search::NextDirectory;
  IoResult<fs::PartialRead> read = file->read_to_end();
  if (read) found = std::move(*read);
  return Search::Stop;
}

// What the nearest trusted `.env` regular file from the working directory up to the root holds;
// none after the first error other than "not found".
Optional<fs::PartialRead> read_nearest_upwards() {
  Optional<fs::PartialRead> found;
  for (Optional<std::string> dir = current_dir(); dir; dir = fs::parent_directory(*dir)) {
    if (examine(*dir, found) == Search::Stop) break;
  }
  return found;
}

}  // namespace load_detail

DotEnvValues load_dot_env(const std::string& manifest_dir) {
  const std::string in_package = fs::join_path(manifest_dir, ".env");
  if (fs::metadata(in_package).ok()) {
    // A read error (a directory, a file past the size bound) keeps what was read; a file that
    // cannot be opened, or a FIFO that gives no end within the time bound, is fatal.
    IoResult<fs::PartialRead> read = fs::read_file_partial(in_package);
    if (!read) throw Panic{"failed to load environment from " + debug_str(in_package) + ", " + read.error().display()};
    return load_detail::values_of(*read);
  }
  Optional<fs::PartialRead> found = load_detail::read_nearest_upwards();
  if (!found) return {};
  return load_detail::values_of(*found);
}

}  // namespace kelp::dotenv
