// sys/write.cpp - the atomic whole-file write on POSIX (win32/write.cpp on Windows); the
// temporary name on both.
#include "sys/write.h"

#include <string>

#include "sys/path.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kelp::fs {

std::string temporary_path_for(std::string_view path, unsigned long process_id, int attempt) {
  std::size_t name_start = path.size();
  while (name_start > 0 && !is_separator(path[name_start - 1])) --name_start;
  std::string out(path.substr(0, name_start));
  out += '.';
  out += path.substr(name_start);
  out += ".tmp-";
  out += std::to_string(process_id);
  out += '-';
  out += std::to_string(attempt);
  return out;
}

#ifndef _WIN32
namespace write_detail {

IoResult<int> create_exclusively(const std::string& path) {
  if (path.find('\0') != std::string::npos) return IoError::nul_in_path();
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  return fd;
}

// Writes all of `bytes` and flushes them to the disk; closes `fd` in every case.
IoResult<Unit> write_and_close(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      IoError error = IoError::last_os_error();
      ::close(fd);
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    IoError error = IoError::last_os_error();
    ::close(fd);
    return error;
  }
  // A close that fails after a successful fsync has lost nothing, but say so all the same.
  if (::close(fd) != 0 && errno != EINTR) return IoError::last_os_error();
  return Unit{};
}

// Flushes the directory holding `path`, so that the rename itself survives a crash. Not every
// file system can flush a directory; the file's own content is already on the disk, so a
// failure here is not reported.
void flush_parent_directory(const std::string& path) {
  std::size_t name_start = path.size();
  while (name_start > 0 && path[name_start - 1] != '/') --name_start;
  std::string dir = name_start == 0 ? std::string(".") : path.substr(0, name_start);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace write_detail

IoResult<Unit> write_file_atomically(const std::string& path, std::string_view bytes) {
  if (path.find('\0') != std::string::npos) return IoError::nul_in_path();
  const auto process_id = static_cast<unsigned long>(::getpid());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string temporary = temporary_path_for(path, process_id, attempt);
    IoResult<int> fd = write_detail::create_exclusively(temporary);
    if (!fd) {
      // Another thread of this process (or a file left by a crashed one) holds the name.
      if (fd.error() == IoError::os(EEXIST)) continue;
      return fd.error();
    }
    IoResult<Unit> written = write_detail::write_and_close(*fd, bytes);
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = IoError::last_os_error();
    if (!written) {
      ::unlink(temporary.c_str());
      return written.error();
    }
    write_detail::flush_parent_directory(path);
    return Unit{};
  }
  return IoError::os(EEXIST);
}

#endif

}  // namespace kelp::fs
