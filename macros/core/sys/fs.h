// sys/fs.h - thin file-system services: whole-file reads, directory listing, metadata,
// canonical paths. Paths are byte strings; failures carry the errno as an IoError. A path that
// holds a NUL byte names no file: every operation refuses it (IoError::nul_in_path()).
#ifndef KELP_SYS_FS_H
#define KELP_SYS_FS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "sys/io_error.h"
#include "base/optional.h"

namespace kelp::fs {

// The most read from a file whose size is not known beforehand: a node that is not a regular
// file (a FIFO, a device) or a regular file that reports size 0 (as /proc files do, some of
// them endless); a longer one fails with EFBIG.
inline constexpr std::size_t kMaxUnsizedRead = std::size_t{64} << 20;

// The longest a read of a node that is not a regular file (a FIFO, a socket, a device; a pipe on
// Windows) may take, waits included: a writer that holds a FIFO open and never writes would
// otherwise stall the build. Past it the read fails with ETIMEDOUT (ERROR_TIMEOUT on Windows).
inline constexpr int kStreamReadTimeoutMs = 5000;

// What a read got: the bytes, and the error that ended it before the end of the file, if any.
struct PartialRead {
  std::string bytes;
  Optional<IoError> error;
};

// The content of a file up to its end or to the first read error. Fails when the file cannot be
// opened, or when a node that is not a regular file gives no end within kStreamReadTimeoutMs.
IoResult<PartialRead> read_file_partial(const std::string& path);
// The whole content of a file, as bytes.
IoResult<std::string> read_file(const std::string& path);
// The whole content of a file, which must be valid UTF-8 (else IoError::invalid_utf8()).
IoResult<std::string> read_text_file(const std::string& path);

enum class FileKind : std::uint8_t { File, Directory, Other };

struct Metadata {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  std::uint32_t owner = 0;        // user id
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  bool owner_trusted = false;  // owned by the effective user or root (Windows: the current user, Administrators or SYSTEM)
  [[nodiscard]] bool is_file() const { return kind == FileKind::File; }
  [[nodiscard]] bool is_dir() const { return kind == FileKind::Directory; }
};

// Metadata of the node `path` names, following symbolic links.
IoResult<Metadata> metadata(const std::string& path);
// Metadata of the directory entry itself: a symbolic link is not followed (its kind is Other).
IoResult<Metadata> symlink_metadata(const std::string& path);

class OpenedDirectory;

// A file opened for reading: its metadata and content come from the open file itself, so what
// was checked is what is read, whatever is renamed meanwhile. Opening never waits (a FIFO opens
// at once, with or without a writer). Move-only; closed on destruction.
class OpenedFile {
 public:
  // Opens `path`, following symbolic links.
  static IoResult<OpenedFile> open(const std::string& path);
  // Opens the entry `name` of `dir`, following symbolic links.
  static IoResult<OpenedFile> open_in(const OpenedDirectory& dir, const std::string& name);

  OpenedFile(OpenedFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile();

  [[nodiscard]] IoResult<Metadata> metadata() const;
  // The content up to its end or to the first read error, within the bounds of
  // read_file_partial.
  IoResult<PartialRead> read_to_end();

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit OpenedFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a file descriptor (a HANDLE on Windows), kept opaque for the header
};

// A directory opened to look at its entries: they are looked up in the directory opened, not
// through its path again. Move-only; closed on destruction.
class OpenedDirectory {
 public:
  static IoResult<OpenedDirectory> open(const std::string& path);

  OpenedDirectory(OpenedDirectory&& other) noexcept;
  OpenedDirectory(const OpenedDirectory&) = delete;
  OpenedDirectory& operator=(const OpenedDirectory&) = delete;
  ~OpenedDirectory();

  [[nodiscard]] IoResult<Metadata> metadata() const;
  // Metadata of the entry `name`, following symbolic links or not.
  [[nodiscard]] IoResult<Metadata> entry_metadata(const std::string& name, bool follow_links) const;

 private:
  friend class OpenedFile;
  static constexpr std::intptr_t kClosed = -1;
  OpenedDirectory(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_;  // as in OpenedFile
  std::string path_;      // entries are opened through it on Windows
};

// The absolute path with every symbolic link, `.` and `..` resolved; the path must exist.
IoResult<std::string> canonicalize(const std::string& path);

// `base` joined with `name`: `name` itself when absolute, else one '/' between them unless
// `base` is empty or already ends in '/'. Nothing is normalised.
std::string join_path(std::string_view base, std::string_view name);

// The path as display text: invalid UTF-8 replaced by U+FFFD.
std::string display_path(std::string_view path);

// The entries of one directory in the order the operating system returns them ("." and
// ".." left out). Move-only; the listing is closed on destruction.
class DirectoryReader {
 public:
  static IoResult<DirectoryReader> open(const std::string& path);

  DirectoryReader(DirectoryReader&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  DirectoryReader& operator=(DirectoryReader&& other) noexcept;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  ~DirectoryReader();

  // The next entry's file name, an error the listing reported, or nullopt at the end.
  // After an error the listing is finished.
  Optional<IoResult<std::string>> next();

 private:
  explicit DirectoryReader(void* handle) : handle_(handle) {}
  void close();
  void* handle_;  // DIR*, kept opaque so this header stays free of system headers
};

}  // namespace kelp::fs

#endif
