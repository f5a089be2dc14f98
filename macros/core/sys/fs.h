// sys/fs.h - thin file-system services: whole-file reads, directory listing, metadata,
// canonical paths. Paths are byte strings; failures carry the errno as an IoError. A path that
// holds a NUL byte names no file: every operation refuses it (IoError::nul_in_path()).
#ifndef KELP_SYS_FS_H
#define KELP_SYS_FS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/io_error.h"
#include "base/optional.h"

namespace kelp::fs {

// The most read from a file whose size is not known beforehand: a node that is not a regular
// file (a FIFO, a device) or a regular file that reports size 0 (as /proc files do, some of
// them endless); a longer one fails with EFBIG.
inline constexpr std::size_t kMaxUnsizedRead = std::size_t{64} << 20;

// What a read got: the bytes, and the error that ended it before the end of the file, if any.
struct PartialRead {
  std::string bytes;
  Optional<IoError> error;
};

// The content of a file up to its end or to the first read error. Fails only when the file
// cannot be opened.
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
