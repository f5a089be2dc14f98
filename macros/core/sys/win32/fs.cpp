// sys/win32/fs.cpp - the file-system services on Windows, through the wide-character APIs;
// paths are UTF-8 (WTF-8 for names that are not valid UTF-16), failures Win32 error codes.
#ifdef _WIN32
#include "sys/fs.h"

#include <cstring>
#include <new>

#include "sys/path.h"
#include "sys/win32/wide.h"
#include "unicode/utf8.h"

#include <aclapi.h>  // GetSecurityInfo, after <windows.h>

// The owner check is in advapi32 (which Rust links as well).
#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif

namespace kelp::fs {
namespace fs_win32_detail {

// The wide form of `path`, as every operation here passes it to the system (verbatim when long,
// see win32::long_path_form). A path holding a NUL names no file (the system would read it as
// ending there); one that is not UTF-8 (or the WTF-8 of a listed name) cannot be written in
// UTF-16.
IoResult<std::wstring> wide_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return IoError::nul_in_path();
  Optional<std::wstring> wide = win32::to_wide_path(path);
  if (!wide) return IoError::os(ERROR_INVALID_NAME);
  return std::move(*wide);
}

// Opens `path` for its metadata or name, not its content: only the right to read its owner is
// asked (and not even that where it is refused), shared with every other opener, a directory
// opens too, and links are followed unless `follow_links` is false.
IoResult<win32::OwnedHandle> open_node(const std::string& path, bool follow_links = true) {
  IoResult<std::wstring> wide = wide_path(path);
  if (!wide) return wide.error();
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = ::CreateFileW(wide->c_str(), READ_CONTROL, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
    h = ::CreateFileW(wide->c_str(), 0, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  return win32::OwnedHandle(h);
}

// Whether `sid` is the well-known SID of `type`.
bool is_well_known_sid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  alignas(SID) unsigned char known[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof known;
  return ::CreateWellKnownSid(type, nullptr, known, &size) && ::EqualSid(sid, known);
}

// Whether `sid` is the user the process token names.
bool is_process_user(PSID sid) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  win32::OwnedHandle token(raw);
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
  return ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// Whether the opened node is owned by the current user, the Administrators group or SYSTEM:
// the owners whose files the user already trusts, as the POSIX side trusts its own and root's.
// False when the owner cannot be read (the node was opened without READ_CONTROL, or is no file).
bool owner_is_trusted(HANDLE node) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(node, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  const bool trusted = owner != nullptr && ::IsValidSid(owner) &&
                       (is_process_user(owner) || is_well_known_sid(owner, WinBuiltinAdministratorsSid) ||
                        is_well_known_sid(owner, WinLocalSystemSid));
  ::LocalFree(descriptor);
  return trusted;
}

// The metadata of an opened node. Windows keeps no owner id or mode bits (rights are an access
// control list): owner and permissions stay 0, and whether the owner is trusted is read from
// the owner SID.
IoResult<Metadata> metadata_of(HANDLE node, bool followed) {
  Metadata meta;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(node, &info)) {
    meta.owner_trusted = owner_is_trusted(node);
    if (!followed && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) meta.kind = FileKind::Other;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) meta.kind = FileKind::Directory;
    else meta.kind = FileKind::File;
    meta.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return meta;
  }
  // A device (NUL, CON) or a pipe has no file information.
  if (::GetFileType(node) == FILE_TYPE_DISK) return IoError::last_os_error();
  return meta;
}

// What a directory listing holds: the search handle and the entry it found first.
struct Listing {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not yet returned
};

// Waits until the pipe holds bytes to read, has lost its writer (true: the read that follows
// reports it) or the deadline passes (false). Pipes have no poll(): their content is peeked at.
bool wait_pipe_readable(HANDLE pipe, ULONGLONG deadline) {
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(10);
  }
}

}  // namespace fs_win32_detail

OpenedFile::~OpenedFile() {
  if (handle_ != kClosed) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

IoResult<OpenedFile> OpenedFile::open(const std::string& path) {
  IoResult<std::wstring> wide = fs_win32_detail::wide_path(path);
  if (!wide) return wide.error();
  // As Rust opens a file for reading; a directory does not open (access denied).
  HANDLE raw = ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  return OpenedFile(reinterpret_cast<std::intptr_t>(raw));
}

IoResult<OpenedFile> OpenedFile::open_in(const OpenedDirectory& dir, const std::string& name) {
  return open(join_path(dir.path_, name));
}

IoResult<Metadata> OpenedFile::metadata() const {
  return fs_win32_detail::metadata_of(reinterpret_cast<HANDLE>(handle_), true);
}

IoResult<PartialRead> OpenedFile::read_to_end() {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  // A disk file's size is known; a pipe's or a device's (NUL, CON), or that of a file reporting
  // size 0, is not, and is bounded. A pipe is read in what it holds, within the time bound.
  const DWORD type = ::GetFileType(file);
  LARGE_INTEGER size;
  const bool sized = type == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) && size.QuadPart > 0;
  const bool pipe = type == FILE_TYPE_PIPE;
  const ULONGLONG deadline = ::GetTickCount64() + kStreamReadTimeoutMs;
  PartialRead out;
  if (sized) out.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char chunk[65536];
  for (;;) {
    if (pipe && !fs_win32_detail::wait_pipe_readable(file, deadline)) return IoError::os(ERROR_TIMEOUT);
    DWORD n = 0;
    if (!::ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
      // A pipe whose writer has gone has ended.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      out.error = IoError::last_os_error();
      break;
    }
    if (n == 0) break;
    const std::size_t room = sized ? n : kMaxUnsizedRead - out.bytes.size();
    if (n > room) {
      out.bytes.append(chunk, room);
      out.error = IoError::os(ERROR_FILE_TOO_LARGE);
      break;
    }
    out.bytes.append(chunk, n);
  }
  return out;
}

OpenedDirectory::OpenedDirectory(OpenedDirectory&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = kClosed;
}

OpenedDirectory::~OpenedDirectory() {
  if (handle_ != kClosed) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

IoResult<OpenedDirectory> OpenedDirectory::open(const std::string& path) {
  // With the right to read its owner, which the trust of its entries depends on.
  KELP_TRY(node, fs_win32_detail::open_node(path));
  OpenedDirectory dir(reinterpret_cast<std::intptr_t>(node.release()), path);
  KELP_TRY(meta, dir.metadata());
  if (!meta.is_dir()) return IoError::os(ERROR_DIRECTORY);
  return dir;
}

IoResult<Metadata> OpenedDirectory::metadata() const {
  return fs_win32_detail::metadata_of(reinterpret_cast<HANDLE>(handle_), true);
}

// Windows opens no file relative to a directory handle here: entries are looked up by path,
// the directory held open meanwhile.
IoResult<Metadata> OpenedDirectory::entry_metadata(const std::string& name, bool follow_links) const {
  const std::string path = join_path(path_, name);
  return follow_links ? fs::metadata(path) : symlink_metadata(path);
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
  if (bytes.ok() && !is_valid_utf8(*bytes)) return IoError::invalid_utf8();
  return bytes;
}

IoResult<Metadata> metadata(const std::string& path) {
  KELP_TRY(node, fs_win32_detail::open_node(path));
  return fs_win32_detail::metadata_of(node.get(), true);
}

IoResult<Metadata> symlink_metadata(const std::string& path) {
  KELP_TRY(node, fs_win32_detail::open_node(path, false));
  return fs_win32_detail::metadata_of(node.get(), false);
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
