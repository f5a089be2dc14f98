// sys/win32/write.cpp - the atomic whole-file write on Windows: a new file created with
// CREATE_NEW, flushed, then moved over the target with MoveFileExW.
#ifdef _WIN32
#include "sys/write.h"

#include "sys/win32/wide.h"

namespace kelp::fs {
namespace write_win32_detail {

IoResult<std::wstring> wide_name(const std::string& path) {
  if (path.find('\0') != std::string::npos) return IoError::nul_in_path();
  Optional<std::wstring> wide = win32::to_wide(path);
  if (!wide) return IoError::os(ERROR_INVALID_NAME);
  return std::move(*wide);
}

// Writes all of `bytes` to the open file and flushes them to the disk.
IoResult<Unit> write_all(HANDLE file, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t left = bytes.size() - written;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!::WriteFile(file, bytes.data() + written, chunk, &n, nullptr)) return IoError::last_os_error();
    written += n;
  }
  if (!::FlushFileBuffers(file)) return IoError::last_os_error();
  return Unit{};
}

}  // namespace write_win32_detail

IoResult<Unit> write_file_atomically(const std::string& path, std::string_view bytes) {
  KELP_TRY(target, write_win32_detail::wide_name(path));
  const auto process_id = static_cast<unsigned long>(::GetCurrentProcessId());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    KELP_TRY(temporary, write_win32_detail::wide_name(temporary_path_for(path, process_id, attempt)));
    win32::OwnedHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD code = ::GetLastError();
      // Another thread of this process (or a file left by a crashed one) holds the name.
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      return IoError::os(static_cast<int>(code));
    }
    IoResult<Unit> written = write_win32_detail::write_all(file.get(), bytes);
    file.reset();
    if (written && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      written = IoError::last_os_error();
    if (!written) {
      ::DeleteFileW(temporary.c_str());
      return written.error();
    }
    return Unit{};
  }
  return IoError::os(ERROR_FILE_EXISTS);
}

}  // namespace kelp::fs

#endif  // _WIN32
