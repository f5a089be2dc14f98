// sys/process.h - running a child process directly (an argument vector, no shell) and
// collecting its standard output and standard error.
#ifndef KELP_SYS_PROCESS_H
#define KELP_SYS_PROCESS_H

#include <cstddef>
#include <string>

#include "sys/io_error.h"
#include "base/optional.h"
#include "base/vec.h"

namespace kelp::process {

struct Command {
  std::string program;               // a path, or a name looked up in PATH
  Vec<std::string> args;             // after the program name
  Optional<std::string> cwd;         // working directory of the child; the caller's when unset
  Vec<std::string> env_remove;       // variables left out of the inherited environment
  // The most kept of standard output: a child that prints more is killed (Output::over_limit).
  std::size_t output_limit = static_cast<std::size_t>(-1);
  // The most kept of standard error, which is only ever shown in messages: its last bytes. What
  // comes before them is dropped as the child goes on, never counted against output_limit.
  std::size_t stderr_tail = static_cast<std::size_t>(-1);
};

struct Output {
  int exit_status = -1;   // the exit code, or -1 when the child ended by a signal (not on Windows)
  std::string stdout_bytes;
  std::string stderr_bytes;  // at most the last Command::stderr_tail bytes
  bool over_limit = false;   // standard output passed the limit: cut there, and the child killed
};

// Starts `command` with standard input from /dev/null (NUL on
// Windows), drains its standard output and error
// until both close or the child has exited (whatever it left behind may hold them open), and
// waits for it. Fails only when the child cannot be started (or an I/O error occurs while
// collecting); its exit status is reported, not judged.
IoResult<Output> run(const Command& command);

namespace detail {
// Appends the `n` bytes at `data` to `sink`, keeping only its last `tail` bytes (both launchers
// collect standard error so).
inline void append_tail(std::string& sink, const char* data, std::size_t n, std::size_t tail) {
  if (n >= tail) {
    sink.assign(data + (n - tail), tail);
    return;
  }
  if (sink.size() > tail - n) sink.erase(0, sink.size() - (tail - n));
  sink.append(data, n);
}
}  // namespace detail

#ifdef _WIN32
#define KELP_HAVE_SPAWN_CHDIR 0
#else
namespace detail {
// The two ways of starting a child; run() takes posix_spawn where the platform can set the
// child's working directory through it.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define KELP_HAVE_SPAWN_CHDIR 1
IoResult<Output> run_with_spawn(const Command& command);
#else
#define KELP_HAVE_SPAWN_CHDIR 0
#endif
IoResult<Output> run_with_fork(const Command& command);
}  // namespace detail
#endif

}  // namespace kelp::process

#endif
