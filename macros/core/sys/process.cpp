// sys/process.cpp - POSIX child processes (win32/process.cpp on Windows): posix_spawn where it
// can change the child's working directory, else fork with only async-signal-safe calls in the
// child (the host is multi-threaded, so nothing may allocate between fork and exec).
#ifndef _WIN32
#include "sys/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace kelp::process {
namespace detail {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A pipe whose two ends are closed on exec.
bool make_pipe(OwnedFd& read_end, OwnedFd& write_end) {
  int fds[2];
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
#else
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  read_end.adopt(fds[0]);
  write_end.adopt(fds[1]);
  return true;
}

// Everything exec needs, built before the child exists.
struct ExecPlan {
  Vec<std::string> storage;  // argument texts
  Vec<char*> argv;
  Vec<char*> envp;

  explicit ExecPlan(const Command& command) {
    storage.reserve(command.args.size() + 1);
    storage.push_back(command.program);
    for (const std::string& a : command.args) storage.push_back(a);
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string_view entry(*e);
      std::string_view name = entry.substr(0, entry.find('='));
      bool removed = false;
      for (const std::string& r : command.env_remove) removed = removed || name == r;
      if (!removed) envp.push_back(*e);
    }
    envp.push_back(nullptr);
  }
};

IoResult<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return IoError::last_os_error();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How often a silent child is checked for having exited while its pipes stay open.
constexpr int kExitCheckMillis = 20;

enum class Step { Data, WouldBlock, End, Full };

// Where one output goes: standard output keeps at most `limit` bytes (Full past them),
// standard error its last `limit` bytes.
struct Sink {
  std::string* text;
  std::size_t limit;
  bool tail;
};

// One read from a non-blocking pipe into `sink`.
IoResult<Step> read_once(int fd, const Sink& sink) {
  char buffer[65536];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Step::WouldBlock;
    return IoError::last_os_error();
  }
  if (n == 0) return Step::End;
  if (sink.tail) {
    append_tail(*sink.text, buffer, static_cast<std::size_t>(n), sink.limit);
    return Step::Data;
  }
  const std::size_t room = sink.limit - sink.text->size();
  if (static_cast<std::size_t>(n) > room) {
    sink.text->append(buffer, room);
    return Step::Full;
  }
  sink.text->append(buffer, static_cast<std::size_t>(n));
  return Step::Data;
}

// Reads both pipes, whichever the child fills first, until each reaches its end, and reaps the
// child. Once the child has exited, only what the pipes already hold is read: a process it
// left behind may keep them open for as long as it lives. A child whose standard output passes
// command.output_limit is killed; of standard error the last command.stderr_tail bytes are kept.
IoResult<Output> collect(pid_t pid, OwnedFd& out, OwnedFd& err, const Command& command) {
  Output output;
  OwnedFd* pipes[2] = {&out, &err};
  const Sink sinks[2] = {{&output.stdout_bytes, command.output_limit, false},
                         {&output.stderr_bytes, command.stderr_tail, true}};
  for (OwnedFd* p : pipes) {
    int flags = ::fcntl(p->get(), F_GETFL);
    if (flags >= 0) ::fcntl(p->get(), F_SETFL, flags | O_NONBLOCK);
  }
  Optional<int> status;  // set once the child is reaped
  Optional<IoError> failure;
  while (!failure && !output.over_limit && (out.get() >= 0 || err.get() >= 0)) {
    if (!status) {
      int raw = 0;
      pid_t reaped = ::waitpid(pid, &raw, WNOHANG);
      if (reaped == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      else if (reaped < 0 && errno != EINTR) failure = IoError::last_os_error();
      if (failure) break;
    }
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    if (!status) {
      int ready = ::poll(fds, 2, kExitCheckMillis);
      if (ready < 0 && errno != EINTR) failure = IoError::last_os_error();
      if (ready <= 0) continue;
    }
    bool read_any = false;
    for (int i = 0; i < 2 && !failure && !output.over_limit; ++i) {
      if (pipes[i]->get() < 0 || (!status && fds[i].revents == 0)) continue;
      IoResult<Step> step = read_once(pipes[i]->get(), sinks[i]);
      if (!step) failure = step.error();
      else if (*step == Step::End) pipes[i]->reset();
      else if (*step == Step::Full) output.over_limit = true;
      else if (*step == Step::Data) read_any = true;
    }
    // The child is gone and the pipes hold nothing more.
    if (status && !read_any) break;
  }
  out.reset();
  err.reset();
  if (!status) {
    if (output.over_limit) ::kill(pid, SIGKILL);
    IoResult<int> waited = wait_for(pid);
    if (!waited) return waited.error();
    status = *waited;
  }
  if (failure) return *failure;
  output.exit_status = *status;
  return output;
}

// The program's path as exec will find it: `program` itself when it holds a '/', else the first
// executable regular file of that name in PATH's directories.
Optional<std::string> find_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  if (program.empty()) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = dir.empty() ? program : std::string(dir) + "/" + program;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

// The child side after fork: async-signal-safe calls only; reports an errno through `report`.
[[noreturn]] void exec_child(const char* program, const char* cwd, int out_w, int err_w, int report,
                             char* const* argv, char* const* envp) {
  int code = 0;
  int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_w, 1) < 0 || ::dup2(err_w, 2) < 0) code = errno;
  if (code == 0 && cwd != nullptr && ::chdir(cwd) != 0) code = errno;
  if (code == 0) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, envp);
    code = errno;
  }
  while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

IoResult<Output> run_with_fork(const Command& command) {
  ExecPlan plan(command);
  Optional<std::string> program = find_program(command.program);
  if (!program) return IoError::os(ENOENT);
  OwnedFd out_r, out_w, err_r, err_w, report_r, report_w;
  if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w) || !make_pipe(report_r, report_w))
    return IoError::last_os_error();
  const char* cwd = command.cwd ? command.cwd->c_str() : nullptr;
  pid_t pid = ::fork();
  if (pid < 0) return IoError::last_os_error();
  if (pid == 0)
    exec_child(program->c_str(), cwd, out_w.get(), err_w.get(), report_w.get(), plan.argv.data(), plan.envp.data());
  out_w.reset();
  err_w.reset();
  report_w.reset();
  // The report pipe closes on a successful exec; otherwise it carries the child's errno.
  int code = 0;
  ssize_t n;
  do {
    n = ::read(report_r.get(), &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof code)) {
    (void)wait_for(pid);
    return IoError::os(code);
  }
  return collect(pid, out_r, err_r, command);
}

#if KELP_HAVE_SPAWN_CHDIR

// posix_spawn's file actions and attributes, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool have_actions = false, have_attributes = false;
  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attributes) posix_spawnattr_destroy(&attributes);
  }
};

IoResult<Output> run_with_spawn(const Command& command) {
  ExecPlan plan(command);
  OwnedFd out_r, out_w, err_r, err_w;
  if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) return IoError::last_os_error();
  SpawnSetup setup;
  int rc = posix_spawn_file_actions_init(&setup.actions);
  if (rc != 0) return IoError::os(rc);
  setup.have_actions = true;
  rc = posix_spawnattr_init(&setup.attributes);
  if (rc != 0) return IoError::os(rc);
  setup.have_attributes = true;

  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  if ((rc = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) != 0 ||
      (rc = posix_spawnattr_setsigmask(&setup.attributes, &none)) != 0 ||
      (rc = posix_spawnattr_setsigdefault(&setup.attributes, &pipe_only)) != 0 ||
      (rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0)) != 0 ||
      (rc = posix_spawn_file_actions_adddup2(&setup.actions, out_w.get(), 1)) != 0 ||
      (rc = posix_spawn_file_actions_adddup2(&setup.actions, err_w.get(), 2)) != 0 ||
      (command.cwd && (rc = posix_spawn_file_actions_addchdir_np(&setup.actions, command.cwd->c_str())) != 0))
    return IoError::os(rc);

  pid_t pid = 0;
  if (command.program.empty()) return IoError::os(ENOENT);
  rc = posix_spawnp(&pid, command.program.c_str(), &setup.actions, &setup.attributes, plan.argv.data(),
                    plan.envp.data());
  if (rc != 0) return IoError::os(rc);
  out_w.reset();
  err_w.reset();
  return collect(pid, out_r, err_r, command);
}
#endif

}  // namespace detail

IoResult<Output> run(const Command& command) {
#if KELP_HAVE_SPAWN_CHDIR
  return detail::run_with_spawn(command);
#else
  return detail::run_with_fork(command);
#endif
}

}  // namespace kelp::process
#endif  // !_WIN32
