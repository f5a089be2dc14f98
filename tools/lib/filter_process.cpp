// tools/lib/filter_process.cpp - a child process fed and drained through two pipes with poll,
// so that neither side blocks on a full pipe.
#include "filter_process.h"

#ifdef _WIN32
namespace kelp::tools {

// The tools run filters on POSIX only; elsewhere output is left as it is.
std::optional<std::string> run_filter(const std::vector<std::string>&, std::string_view) { return std::nullopt; }

}  // namespace kelp::tools
#else

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelp::tools {
namespace filter_detail {

// Closes the descriptors it holds when it goes out of scope.
struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() { close_both(); }
  bool open() { return pipe2(fds, O_CLOEXEC) == 0; }
  void close_end(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
  void close_both() {
    close_end(0);
    close_end(1);
  }
};

// Writes `input` into `in` and reads `out` to its end; false on an I/O error.
bool exchange(Pipe& in, Pipe& out, std::string_view input, std::string& output) {
  std::size_t written = 0;
  if (input.empty()) in.close_end(1);
  char buf[65536];
  while (out.fds[0] >= 0) {
    pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {in.fds[1], POLLOUT, 0}};
    const nfds_t n = in.fds[1] >= 0 ? 2 : 1;
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t w = ::write(in.fds[1], input.data() + written, input.size() - written);
      if (w < 0 && errno != EINTR && errno != EAGAIN) {
        in.close_end(1);  // the child stopped reading; its status tells the rest
      } else if (w > 0) {
        written += static_cast<std::size_t>(w);
        if (written == input.size()) in.close_end(1);
      }
    }
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      const ssize_t r = ::read(out.fds[0], buf, sizeof buf);
      if (r < 0 && errno != EINTR && errno != EAGAIN) return false;
      if (r == 0) out.close_end(0);
      if (r > 0) output.append(buf, static_cast<std::size_t>(r));
    }
  }
  return true;
}

}  // namespace filter_detail

std::optional<std::string> run_filter(const std::vector<std::string>& argv, std::string_view input) {
  using filter_detail::Pipe;
  if (argv.empty()) return std::nullopt;
  Pipe in, out;
  if (!in.open() || !out.open()) return std::nullopt;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  in.close_end(0);
  out.close_end(1);
  // Non-blocking, so that a large write cannot stall while the child waits for its output to be read.
  fcntl(in.fds[1], F_SETFL, fcntl(in.fds[1], F_GETFL) | O_NONBLOCK);

  // A child that exits before reading everything must not end this process with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::string output;
  const bool exchanged = filter_detail::exchange(in, out, input, output);
  sigaction(SIGPIPE, &previous, nullptr);
  in.close_both();
  out.close_both();

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!exchanged || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace kelp::tools
#endif  // _WIN32
