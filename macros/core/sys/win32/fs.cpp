// sys/win32/fs.cpp - the file-system services on Windows, through the wide-character APIs;
// paths are UTF-8 (WTF-8 for names that are not valid UTF-16), failures Win32 error codes.
#ifdef _WIN32
#include "sys/fs.h"

#include <cstring>
#include <new>

#include "sys/path.h"
#include "sys/win32/wide.h"
#include "unicode/utf8.h"

namespace kelp::fs {
namespace fs_win32_detail {

// The wide form of `path`, or the error a path that none can be gives.
IoResult<std::wstring> wide_path(const std::string& path) {
  Optional<std::wstring> wide = win32::to_wide(path);
  if (!wide) return IoError::os(ERROR_INVALID_NAME);
  return std::move(*wide);
}

// Opens `path` for its metadata or name, not its content: no access asked, shared with every
// other opener, a directory opens too, and links are followed.
IoResult<win32::OwnedHandle> open_node(const std::string& path) {
  IoResult<std::wstring> wide = wide_path(path);
  if (!wide) return wide.error();
  HANDLE h = ::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  return win32::OwnedHandle(h);
}

// What a directory listing holds: the search handle and the entry it found first.
struct Listing {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not yet returned
};

}  // namespace fs_win32_detail

IoResult<std::string> read_file(const std::string& path) {
  IoResult<std::wstring> wide = fs_win32_detail::wide_path(path);
  if (!wide) return wide.error();
  // As Rust opens a file for reading; a directory does not open (access denied).
  HANDLE raw = ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  win32::OwnedHandle file(raw);

  // A disk file's size is known; a pipe's or a device's (NUL, CON) is not, and is bounded.
  const bool sized = ::GetFileType(file.get()) == FILE_TYPE_DISK;
  std::string content;
  LARGE_INTEGER size;
  if (sized && ::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) {
      // A pipe whose writer has gone has ended.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      return IoError::last_os_error();
    }
    if (n == 0) break;
    content.append(chunk, n);
    if (!sized && content.size() > kMaxUnsizedRead) return IoError::os(ERROR_FILE_TOO_LARGE);
  }
  return content;
}

IoResult<std::string> read_text_file(const std::string& path) {
  IoResult<std::string> bytes = read_file(path);
  if (bytes.ok() && !is_valid_utf8(*bytes)) return IoError::invalid_utf8();
  return bytes;
}

IoResult<Metadata> metadata(const std::string& path) {
  IoResult<win32::OwnedHandle> node = fs_win32_detail::open_node(path);
  if (!node) return node.error();
  Metadata meta;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(node->get(), &info)) {
    meta.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::File;
    meta.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return meta;
  }
  // A device (NUL, CON) or a pipe has no file information.
  if (::GetFileType(node->get()) == FILE_TYPE_DISK) return IoError::last_os_error();
  return meta;
}

IoResult<std::string> canonicalize(const std::string& path) {
  // As Rust's standard library does: the final path of the opened node, in the verbatim form
  // the system gives (\\?\C:\dir\file, \\?\UNC\server\share\file).
  IoResult<win32::OwnedHandle> node = fs_win32_detail::open_node(path);
  if (!node) return node.error();
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(node->get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                          VOLUME_NAME_DOS);
    if (n == 0) return IoError::last_os_error();
    if (n < buffer.size()) return win32::from_wide(buffer.data(), n);
    buffer.resize(n);
  }
}

IoResult<DirectoryReader> DirectoryReader::open(const std::string& path) {
  IoResult<std::wstring> pattern = fs_win32_detail::wide_path(join_path(path, "*"));
  if (!pattern) return pattern.error();
  auto* listing = new fs_win32_detail::Listing;
  listing->find = ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &listing->data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing->find == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    delete listing;
    // A directory that exists with nothing in it, not even "." (a drive's root can be one).
    if (code == ERROR_FILE_NOT_FOUND) return DirectoryReader(nullptr);
    return IoError::os(static_cast<int>(code));
  }
  listing->pending = true;
  return DirectoryReader(listing);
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
  auto* listing = static_cast<fs_win32_detail::Listing*>(handle_);
  if (listing != nullptr) {
    ::FindClose(listing->find);
    delete listing;
  }
  handle_ = nullptr;
}

Optional<IoResult<std::string>> DirectoryReader::next() {
  while (handle_ != nullptr) {
    auto* listing = static_cast<fs_win32_detail::Listing*>(handle_);
    if (!listing->pending && !::FindNextFileW(listing->find, &listing->data)) {
      DWORD code = ::GetLastError();
      close();
      if (code == ERROR_NO_MORE_FILES) return std::nullopt;
      return IoResult<std::string>(IoError::os(static_cast<int>(code)));
    }
    listing->pending = false;
    const wchar_t* name = listing->data.cFileName;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
    return IoResult<std::string>(win32::from_wide(name, std::wcslen(name)));
  }
  return std::nullopt;
}

}  // namespace kelp::fs
#endif  // _WIN32
