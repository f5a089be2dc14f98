// sys/win32/process.cpp - child processes on Windows: CreateProcessW with a command line quoted
// as CommandLineToArgvW (and the C runtime) read it back, no shell; standard input from NUL,
// both outputs through overlapped named pipes drained together, and only those three handles
// inherited.
#ifdef _WIN32
#include "sys/process.h"

#include "sys/env.h"
#include "sys/fs.h"
#include "sys/path.h"
#include "sys/win32/wide.h"

#include <ntsecapi.h>  // RtlGenRandom, after <windows.h>

// RtlGenRandom is in advapi32 (which Rust links as well).
#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif

namespace kelp::process {
namespace process_win32_detail {

// Appends `arg` to `line` so that CommandLineToArgvW reads it back as it is: quoted when empty
// or holding white space, with backslashes doubled before a quote (which is escaped) and before
// the closing quote.
void append_argument(std::wstring& line, const std::wstring& arg) {
  const bool quote = arg.empty() || arg.find_first_of(L" \t\n\v") != std::wstring::npos;
  if (quote) line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      if (c == L'"') line.append(backslashes + 1, L'\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quote) {
    line.append(backslashes, L'\\');
    line += L'"';
  }
}

bool ends_with_ascii_nocase(const std::wstring& text, const wchar_t* suffix) {
  std::size_t n = std::char_traits<wchar_t>::length(suffix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t c = text[text.size() - n + i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Whether CreateProcessW would run `program` through cmd.exe: its extension is .bat or .cmd, in
// any case, once the trailing dots and spaces that Windows strips from a name are gone
// ("x.bat.", "x.cmd ").
bool is_batch_file(const std::wstring& program) {
  std::wstring name = program;
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  return ends_with_ascii_nocase(name, L".bat") || ends_with_ascii_nocase(name, L".cmd");
}

// Whether `path` names a file (not a directory).
bool is_file(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program CreateProcessW is given: `program` itself when it holds a separator or a drive,
// else the first file of that name in PATH's directories; `.exe` is added to a name without an
// extension.
Optional<std::wstring> find_program(const std::string& program) {
  if (program.empty()) return std::nullopt;
  std::size_t name_start = program.size();
  while (name_start > 0 && !fs::is_separator(program[name_start - 1]) && program[name_start - 1] != ':') --name_start;
  const bool has_extension = program.find('.', name_start) != std::string::npos;
  const std::string file = has_extension ? program : program + ".exe";
  if (name_start > 0) {
    Optional<std::wstring> wide = win32::to_wide_path(file);
    if (wide && is_file(*wide)) return wide;
    return std::nullopt;
  }
  Optional<std::string> path = env("PATH");
  std::string_view dirs = path ? std::string_view(*path) : std::string_view();
  while (!dirs.empty()) {
    std::size_t semicolon = dirs.find(';');
    std::string_view dir = dirs.substr(0, semicolon);
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      Optional<std::wstring> wide = win32::to_wide_path(fs::join_path(dir, file));
      if (wide && is_file(*wide)) return wide;
    }
    if (semicolon == std::string_view::npos) break;
    dirs.remove_prefix(semicolon + 1);
  }
  return std::nullopt;
}

// The inherited environment without the variables of `removed` (names compared as Windows
// does, ignoring case), as a block for CREATE_UNICODE_ENVIRONMENT.
IoResult<std::wstring> environment_without(const Vec<std::string>& removed) {
  Vec<std::wstring> names;
  for (const std::string& name : removed) {
    Optional<std::wstring> wide = win32::to_wide(name);
    if (wide) names.push_back(std::move(*wide));
  }
  wchar_t* strings = ::GetEnvironmentStringsW();
  if (strings == nullptr) return IoError::last_os_error();
  std::wstring block;
  for (const wchar_t* entry = strings; *entry != L'\0';) {
    std::size_t length = std::char_traits<wchar_t>::length(entry);
    // A name may start with '=' (the per-drive directories, "=C:=C:\dir").
    std::size_t name_length = 1;
    while (name_length < length && entry[name_length] != L'=') ++name_length;
    bool keep = true;
    for (const std::wstring& name : names) {
      if (::CompareStringOrdinal(entry, static_cast<int>(name_length), name.c_str(), static_cast<int>(name.size()),
                                 TRUE) == CSTR_EQUAL)
        keep = false;
    }
    if (keep) block.append(entry, length + 1);
    entry += length + 1;
  }
  ::FreeEnvironmentStringsW(strings);
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// A pipe name no other process can know beforehand: 16 random bytes from the system in hex,
// with the process id and a counter that keep names apart within this process.
IoResult<std::wstring> unguessable_pipe_name() {
  static volatile LONG counter = 0;
  unsigned char random[16];
  if (!::RtlGenRandom(random, sizeof random)) {
    const DWORD code = ::GetLastError();
    return IoError::os(static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE));
  }
  std::wstring name = L"\\\\.\\pipe\\kelp-macros-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(::InterlockedIncrement(&counter)) + L"-";
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  for (unsigned char byte : random) {
    name += kHex[byte >> 4];
    name += kHex[byte & 0xF];
  }
  return name;
}

// A pipe from the child: our end is read with overlapped I/O, the child's end is inheritable.
// The first instance of an unguessable name, with room for one client and none from another
// machine, so no other process can stand in for either end.
IoResult<Unit> make_pipe(win32::OwnedHandle& ours, win32::OwnedHandle& theirs) {
  KELP_TRY(name, unguessable_pipe_name());
  ours.reset(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                65536, 65536, 0, nullptr));
  if (!ours.valid()) return IoError::last_os_error();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  theirs.reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
  if (!theirs.valid()) return IoError::last_os_error();
  return Unit{};
}

// One output of the child, read into `sink` until its writer is gone: at most `limit` bytes,
// or with `tail` (standard error) its last `limit` bytes.
struct PipeReader {
  HANDLE pipe = nullptr;
  std::string* sink = nullptr;
  std::size_t limit = 0;
  bool tail = false;
  win32::OwnedHandle event;
  OVERLAPPED overlapped{};
  bool open = true;
  bool pending = false;
  bool full = false;
  char buffer[65536];

  ~PipeReader() {
    if (pending) {
      // The buffer must outlive the read: cancel it and wait for it to end.
      DWORD ignored = 0;
      ::CancelIoEx(pipe, &overlapped);
      ::GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
    }
  }

  // Starts the next read unless one is under way.
  IoResult<Unit> start() {
    if (!open || pending || full) return Unit{};
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event.get();
    if (::ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped) || ::GetLastError() == ERROR_IO_PENDING) {
      pending = true;  // done or not, the event tells
    } else if (::GetLastError() == ERROR_BROKEN_PIPE) {
      open = false;
    } else {
      return IoError::last_os_error();
    }
    return Unit{};
  }

  // Whether the read under way has ended (without waiting).
  [[nodiscard]] bool ready() const { return pending && ::WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0; }

  // Takes what the read signalled by the event brought.
  IoResult<Unit> finish() {
    DWORD n = 0;
    pending = false;
    if (!::GetOverlappedResult(pipe, &overlapped, &n, FALSE)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) {
        open = false;
        return Unit{};
      }
      return IoError::last_os_error();
    }
    if (tail) {
      detail::append_tail(*sink, buffer, n, limit);
      return Unit{};
    }
    const std::size_t room = limit - sink->size();
    if (n > room) {
      sink->append(buffer, room);
      full = true;
    } else {
      sink->append(buffer, n);
    }
    return Unit{};
  }
};

// Reads both outputs, whichever the child fills first, until each reaches its end or the child
// has exited: after that only what the pipes already hold is read, as a process it left behind
// may keep them open for as long as it lives. A child whose standard output passes
// command.output_limit is killed; of standard error the last command.stderr_tail bytes are kept.
IoResult<Unit> drain(HANDLE process, HANDLE out, HANDLE err, const Command& command, Output& output) {
  PipeReader readers[2];
  readers[0].pipe = out;
  readers[0].sink = &output.stdout_bytes;
  readers[0].limit = command.output_limit;
  readers[1].pipe = err;
  readers[1].sink = &output.stderr_bytes;
  readers[1].limit = command.stderr_tail;
  readers[1].tail = true;
  for (PipeReader& r : readers) {
    r.event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!r.event.valid()) return IoError::last_os_error();
  }
  bool exited = false;
  for (;;) {
    HANDLE events[3];
    PipeReader* waiting[2];
    DWORD count = 0;
    for (PipeReader& r : readers) {
      KELP_CHECK(r.start());
      if (r.full) {
        output.over_limit = true;
        ::TerminateProcess(process, 1);  // the exit code Rust's Child::kill gives
        return Unit{};
      }
      if (r.pending) {
        events[count] = r.event.get();
        waiting[count++] = &r;
      }
    }
    if (count == 0) return Unit{};
    if (exited) {
      // Only reads that end at once: the pipes' remaining content.
      PipeReader* done = nullptr;
      for (DWORD i = 0; i < count && done == nullptr; ++i)
        if (waiting[i]->ready()) done = waiting[i];
      if (done == nullptr) return Unit{};
      KELP_CHECK(done->finish());
      continue;
    }
    events[count] = process;
    DWORD signalled = ::WaitForMultipleObjects(count + 1, events, FALSE, INFINITE);
    if (signalled == WAIT_OBJECT_0 + count) {
      exited = true;
    } else if (signalled < WAIT_OBJECT_0 + count) {
      KELP_CHECK(waiting[signalled - WAIT_OBJECT_0]->finish());
    } else {
      return IoError::last_os_error();
    }
  }
}

// An attribute list naming the only handles the child inherits.
class InheritList {
 public:
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  explicit InheritList(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    memory_ = ::HeapAlloc(::GetProcessHeap(), 0, size);
    if (memory_ == nullptr) return;
    list_ = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_);
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    initialised_ = true;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr))
      list_ = nullptr;
  }
  ~InheritList() {
    if (initialised_) ::DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_));
    if (memory_ != nullptr) ::HeapFree(::GetProcessHeap(), 0, memory_);
  }
  // Null when it could not be built (GetLastError() says why).
  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  void* memory_ = nullptr;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool initialised_ = false;
};

}  // namespace process_win32_detail

IoResult<Output> run(const Command& command) {
  namespace detail = process_win32_detail;
  Optional<std::wstring> program = detail::find_program(command.program);
  if (!program) return IoError::os(ERROR_FILE_NOT_FOUND);
  // A batch file would run through cmd.exe, which reads its arguments by other rules: refused.
  if (detail::is_batch_file(*program)) return IoError::os(ERROR_BAD_EXE_FORMAT);

  // The program as written comes first, in quotes, which CommandLineToArgvW takes as they are
  // for the first argument: a quote inside it cannot be written.
  Optional<std::wstring> argv0 = win32::to_wide(command.program);
  if (!argv0 || argv0->find(L'"') != std::wstring::npos) return IoError::os(ERROR_INVALID_PARAMETER);
  std::wstring line = L"\"" + *argv0 + L"\"";
  for (const std::string& arg : command.args) {
    Optional<std::wstring> wide = win32::to_wide(arg);
    if (!wide) return IoError::os(ERROR_INVALID_PARAMETER);
    line += L' ';
    detail::append_argument(line, *wide);
  }
  Optional<std::wstring> cwd;
  if (command.cwd) {
    cwd = win32::to_wide(*command.cwd);
    if (!cwd) return IoError::os(ERROR_INVALID_NAME);
  }
  std::wstring environment;
  if (!command.env_remove.empty()) {
    IoResult<std::wstring> block = detail::environment_without(command.env_remove);
    if (!block) return block.error();
    environment = std::move(*block);
  }

  win32::OwnedHandle out_r, out_w, err_r, err_w;
  IoResult<Unit> piped = detail::make_pipe(out_r, out_w);
  if (piped) piped = detail::make_pipe(err_r, err_w);
  if (!piped) return piped.error();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  win32::OwnedHandle null_in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, 0, nullptr));
  if (!null_in.valid()) return IoError::last_os_error();

  HANDLE inherited[3] = {null_in.get(), out_w.get(), err_w.get()};
  detail::InheritList inherit_only(inherited, 3);
  if (inherit_only.get() == nullptr) return IoError::last_os_error();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = out_w.get();
  startup.StartupInfo.hStdError = err_w.get();
  startup.lpAttributeList = inherit_only.get();
  PROCESS_INFORMATION info{};
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW;
  if (!::CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                        environment.empty() ? nullptr : environment.data(), cwd ? cwd->c_str() : nullptr,
                        &startup.StartupInfo, &info))
    return IoError::last_os_error();
  win32::OwnedHandle process(info.hProcess);
  ::CloseHandle(info.hThread);
  // Only the child holds the writing ends now, so each output ends when the child is done.
  out_w.reset();
  err_w.reset();
  null_in.reset();

  Output output;
  IoResult<Unit> drained = detail::drain(process.get(), out_r.get(), err_r.get(), command, output);
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return IoError::last_os_error();
  if (!drained) return drained.error();
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return IoError::last_os_error();
  output.exit_status = static_cast<int>(code);
  return output;
}

}  // namespace kelp::process
#endif  // _WIN32
