// drivers/sqlite/connection.cpp - the process's read-only connections.
#include "drivers/sqlite/connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/string_map.h"
#include "sys/fs.h"
#include "sys/lock.h"

namespace kelp::drivers::sqlite {
namespace connection_detail {

// What changes when a database file is replaced or written: the file's own identity, and its
// write-ahead log's (where a WAL database's recent writes are).
struct FileIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0;
  bool has_wal = false;
  std::uint64_t wal_size = 0;
  std::int64_t wal_modified_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct CachedConnection {
  sqlite3* db = nullptr;
  FileIdentity identity;
};

Guarded<StringMap<CachedConnection>>& CONNECTIONS() {
  static Guarded<StringMap<CachedConnection>> connections;
  return connections;
}

std::int64_t modified_ns(const struct stat& st) {
#if defined(__linux__)
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
  return static_cast<std::int64_t>(st.st_mtime) * 1000000000;
#endif
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modified_ns = modified_ns(st);
  struct stat wal {};
  if (::stat((path + "-wal").c_str(), &wal) == 0) {
    id.has_wal = true;
    id.wal_size = static_cast<std::uint64_t>(wal.st_size);
    id.wal_modified_ns = modified_ns(wal);
  }
  return id;
}

// Whether the file's header says it is a WAL database (read and write versions 2).
bool is_wal_database(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char head[20] = {};
  std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return got == sizeof head && std::memcmp(head, "SQLite format 3", 16) == 0 && head[18] == 2 && head[19] == 2;
}

// `file:` URI text of a path: the characters a URI reads specially are escaped.
std::string file_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (char c : path) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '%' || c == '?' || c == '#' || u < 0x20 || u >= 0x7F) {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    } else {
      uri += c;
    }
  }
  // Read-only, whatever the file's permissions: SQLite opens it without write access.
  uri += "?mode=ro";
  return uri;
}

// Whether the file is opened as immutable: a WAL database that no connection has open (it has
// no -wal or -shm file). Read-only alone would create both files to read it. Nothing else writes
// it at that moment, and once a writer opens it its -wal file appears, which changes the file's
// identity and so opens it again, plainly read-only, before the next query. A database in use,
// or in another journal mode, is opened plainly read-only and read under SQLite's locks.
bool open_immutable(const std::string& path) {
  return is_wal_database(path) && !exists(path + "-wal") && !exists(path + "-shm");
}

Result<sqlite3*> open_read_only(const std::string& path, int busy_timeout_ms) {
  if (sqlite3_compileoption_used("ENABLE_COLUMN_METADATA") == 0)
    return Error::plain_error(
        "the SQLite library this build links was compiled without `SQLITE_ENABLE_COLUMN_METADATA`, which the "
        "query macros need to find the table and column of each result; link one built with it");
  sqlite3* db = nullptr;
  std::string uri = file_uri(path);
  if (open_immutable(path)) uri += "&immutable=1";
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return Error::plain_error("cannot open the SQLite database " + fs::display_path(path) + ": " + message);
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // No temporary files on disk for sorting or automatic indexes of a statement never run.
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace connection_detail

Result<sqlite3*> read_only_connection(const std::string& path, int busy_timeout_ms) {
  using namespace connection_detail;
  // A missing file is reported as such; SQLite would only say it cannot open it.
  IoResult<fs::Metadata> meta = fs::metadata(path);
  if (!meta)
    return Error::plain_error("cannot open the SQLite database " + fs::display_path(path) + ": " + meta.error().display());
  if (!meta->is_file())
    return Error::plain_error("cannot open the SQLite database " + fs::display_path(path) + ": not a file");
  Optional<FileIdentity> identity = identity_of(path);
  auto connections = CONNECTIONS().lock();
  CachedConnection* cached = connections->find(path);
  if (cached != nullptr && cached->db != nullptr && identity && cached->identity == *identity) {
    sqlite3_busy_timeout(cached->db, busy_timeout_ms);
    return cached->db;
  }
  KELP_TRY(db, open_read_only(path, busy_timeout_ms));
  if (cached != nullptr) {
    sqlite3_close_v2(cached->db);
    cached->db = db;
    cached->identity = identity ? *identity : FileIdentity{};
  } else {
    connections->emplace(path, CachedConnection{db, identity ? *identity : FileIdentity{}});
  }
  return db;
}

}  // namespace kelp::drivers::sqlite
