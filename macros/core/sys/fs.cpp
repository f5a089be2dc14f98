// sys/fs.cpp - POSIX implementations of the file-system services (win32/fs.cpp on Windows;
// joining and displaying paths in path.cpp).
#ifndef _WIN32
#include "sys/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "unicode/utf8.h"

namespace kelp::fs {
namespace fs_detail {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// Validates UTF-8, skipping runs of ASCII eight bytes at a time.
bool is_valid_utf8_text(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
    } else if (decode_utf8(bytes, i) == kInvalidCodePoint) {
      return false;
    }
  }
  return true;
}

// The path as the operating system takes it. Every operation here passes through this: a C
// string ends at its first NUL, so a path holding one would name another file.
IoResult<const char*> os_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return IoError::nul_in_path();
  return path.c_str();
}

IoResult<Metadata> stat_path(const std::string& path, bool follow_links) {
  KELP_TRY(c_path, os_path(path));
  struct stat st;
  int rc;
  do {
    rc = follow_links ? ::stat(c_path, &st) : ::lstat(c_path, &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return IoError::last_os_error();
  Metadata meta;
  meta.kind = S_ISREG(st.st_mode) ? FileKind::File : S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
  meta.size = static_cast<std::uint64_t>(st.st_size);
  meta.owner = static_cast<std::uint32_t>(st.st_uid);
  meta.owner_trusted = st.st_uid == ::geteuid() || st.st_uid == 0;
  meta.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  return meta;
}

}  // namespace fs_detail

IoResult<PartialRead> read_file_partial(const std::string& path) {
  KELP_TRY(c_path, fs_detail::os_path(path));
  // Opened non-blocking so that a FIFO without a writer cannot stall the call; regular files
  // ignore the flag and other nodes get blocking reads back below.
  int raw_fd;
  do {
    raw_fd = ::open(c_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (raw_fd < 0 && errno == EINTR);
  if (raw_fd < 0) return IoError::last_os_error();
  fs_detail::FileDescriptor fd(raw_fd);

  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return IoError::last_os_error();
  if (!S_ISREG(st.st_mode)) {
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  // A device such as /dev/zero, or /proc/self/pagemap (a regular file of size 0), never ends
  // in practice: past the bound it is refused, not read on.
  const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;

  PartialRead out;
  if (sized) out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = IoError::last_os_error();
      break;
    }
    if (n == 0) break;
    const std::size_t room = sized ? static_cast<std::size_t>(n) : kMaxUnsizedRead - out.bytes.size();
    if (static_cast<std::size_t>(n) > room) {
      out.bytes.append(chunk, room);
      out.error = IoError::os(EFBIG);
      break;
    }
    out.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

IoResult<std::string> read_file(const std::string& path) {
  KELP_TRY(read, read_file_partial(path));
  if (read.error) return *read.error;
  return std::move(read.bytes);
}

IoResult<std::string> read_text_file(const std::string& path) {
  IoResult<std::string> bytes = read_file(path);
  if (bytes.ok() && !fs_detail::is_valid_utf8_text(*bytes)) return IoError::invalid_utf8();
  return bytes;
}

IoResult<Metadata> metadata(const std::string& path) { return fs_detail::stat_path(path, true); }

IoResult<Metadata> symlink_metadata(const std::string& path) { return fs_detail::stat_path(path, false); }

IoResult<std::string> canonicalize(const std::string& path) {
  KELP_TRY(c_path, fs_detail::os_path(path));
  char* resolved = ::realpath(c_path, nullptr);
  if (resolved == nullptr) return IoError::last_os_error();
  std::string out(resolved);
  std::free(resolved);
  return out;
}

IoResult<DirectoryReader> DirectoryReader::open(const std::string& path) {
  KELP_TRY(c_path, fs_detail::os_path(path));
  DIR* dir = ::opendir(c_path);
  if (dir == nullptr) return IoError::last_os_error();
  return DirectoryReader(dir);
}

DirectoryReader& DirectoryReader::operator=(DirectoryReader&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

DirectoryReader::~DirectoryReader() { close(); }

void DirectoryReader::close() {
  if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
  handle_ = nullptr;
}

Optional<IoResult<std::string>> DirectoryReader::next() {
  while (handle_ != nullptr) {
    errno = 0;
    struct dirent* entry = ::readdir(static_cast<DIR*>(handle_));
    if (entry == nullptr) {
      int code = errno;
      close();
      if (code == 0) return std::nullopt;
      return IoResult<std::string>(IoError::os(code));
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    return IoResult<std::string>(std::string(name));
  }
  return std::nullopt;
}

}  // namespace kelp::fs
#endif  // !_WIN32
