// sys/fs.cpp - POSIX implementations of the file-system services (win32/fs.cpp on Windows;
// joining and displaying paths in path.cpp).
#ifndef _WIN32
#include "sys/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "unicode/utf8.h"

namespace kelp::fs {
namespace fs_detail {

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

Metadata metadata_of(const struct stat& st) {
  Metadata meta;
  meta.kind = S_ISREG(st.st_mode) ? FileKind::File : S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
  meta.size = static_cast<std::uint64_t>(st.st_size);
  meta.owner = static_cast<std::uint32_t>(st.st_uid);
  meta.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  meta.owner_trusted = st.st_uid == ::geteuid() || st.st_uid == 0;
  return meta;
}

IoResult<Metadata> stat_path(const std::string& path, bool follow_links) {
  KELP_TRY(c_path, os_path(path));
  struct stat st;
  int rc;
  do {
    rc = follow_links ? ::stat(c_path, &st) : ::lstat(c_path, &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return IoError::last_os_error();
  return metadata_of(st);
}

// Opens `path` relative to the directory `dir_fd` (AT_FDCWD: the working directory) for
// reading. Non-blocking, so that a FIFO without a writer cannot stall the open; regular files
// ignore the flag, and the reads of other nodes wait through poll() with a deadline.
IoResult<int> open_for_reading(int dir_fd, const std::string& path) {
  KELP_TRY(c_path, os_path(path));
  int fd;
  do {
    fd = ::openat(dir_fd, c_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  return fd;
}

std::int64_t monotonic_ms() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until `fd` can be read (or has hung up) or the deadline passes; false when it passed.
bool wait_readable(int fd, std::int64_t deadline_ms) {
  for (;;) {
    const std::int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0) return false;
    struct pollfd entry{fd, POLLIN, 0};
    const int rc = ::poll(&entry, 1, static_cast<int>(left));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // the read that follows reports the error
  }
}

}  // namespace fs_detail

OpenedFile::~OpenedFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

IoResult<OpenedFile> OpenedFile::open(const std::string& path) {
  KELP_TRY(fd, fs_detail::open_for_reading(AT_FDCWD, path));
  return OpenedFile(fd);
}

IoResult<OpenedFile> OpenedFile::open_in(const OpenedDirectory& dir, const std::string& name) {
  KELP_TRY(fd, fs_detail::open_for_reading(static_cast<int>(dir.handle_), name));
  return OpenedFile(fd);
}

IoResult<Metadata> OpenedFile::metadata() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return IoError::last_os_error();
  return fs_detail::metadata_of(st);
}

IoResult<PartialRead> OpenedFile::read_to_end() {
  const int fd = static_cast<int>(handle_);
  struct stat st;
  if (::fstat(fd, &st) != 0) return IoError::last_os_error();
  // A device such as /dev/zero, or /proc/self/pagemap (a regular file of size 0), never ends
  // in practice: past the bound it is refused, not read on.
  const bool regular = S_ISREG(st.st_mode);
  const bool sized = regular && st.st_size > 0;
  const std::int64_t deadline = fs_detail::monotonic_ms() + kStreamReadTimeoutMs;

  PartialRead out;
  if (sized) out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    if (!regular && fs_detail::monotonic_ms() >= deadline) return IoError::os(ETIMEDOUT);
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (!regular && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!fs_detail::wait_readable(fd, deadline)) return IoError::os(ETIMEDOUT);
        continue;
      }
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

OpenedDirectory::OpenedDirectory(OpenedDirectory&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = kClosed;
}

OpenedDirectory::~OpenedDirectory() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

IoResult<OpenedDirectory> OpenedDirectory::open(const std::string& path) {
  KELP_TRY(c_path, fs_detail::os_path(path));
  // Only looked up in, never listed: where the system can, without needing leave to list it.
#if defined(O_PATH)
  constexpr int kLookupOnly = O_PATH;
#elif defined(O_SEARCH)
  constexpr int kLookupOnly = O_SEARCH;
#else
  constexpr int kLookupOnly = O_RDONLY;
#endif
  int fd;
  do {
    fd = ::open(c_path, kLookupOnly | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  return OpenedDirectory(fd, path);
}

IoResult<Metadata> OpenedDirectory::metadata() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return IoError::last_os_error();
  return fs_detail::metadata_of(st);
}

IoResult<Metadata> OpenedDirectory::entry_metadata(const std::string& name, bool follow_links) const {
  KELP_TRY(c_name, fs_detail::os_path(name));
  struct stat st;
  int rc;
  do {
    rc = ::fstatat(static_cast<int>(handle_), c_name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return IoError::last_os_error();
  return fs_detail::metadata_of(st);
}

IoResult<PartialRead> read_file_partial(const std::string& path) {
  KELP_TRY(file, OpenedFile::open(path));
  return file.read_to_end();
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
