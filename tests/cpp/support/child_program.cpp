// kelp_test_child: a child process for the tests of sys/process and the query macros' `cargo
// metadata`, the same on POSIX and Windows (no shell). It runs its operations in order, each
// one argument, or one line of the file <its own path without .exe>.ops when that exists (a copy
// of the program next to such a file stands in for a program such as cargo):
//   out=TEXT / err=TEXT   TEXT to standard output / error; line= and errline= add a line end
//   env=NAME              the variable's value, or "unset"
//   stdin                 standard input copied to standard output
//   args                  every later argument followed by '|' (the operations end there)
//   touch=NAME            creates the file NAME in the working directory
//   log=FILE              appends a line to FILE: the working directory and the arguments
//   spam=N                N lines of 33 bytes to each output, interleaved
//   bytes=N / errbytes=N  N zero bytes to standard output / error; zeros / errzeros: without end
//   linger=FILE           leaves a process behind that holds both outputs until FILE exists
//   exit=N                ends with status N
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

// The path this program runs from, without ".exe": argv[0] on POSIX, where the core starts a
// program by the path it is given.
std::string own_path(const char* argv0) {
#ifdef _WIN32
  (void)argv0;
  char buffer[4096];
  DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string path(buffer, n);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0) path.resize(path.size() - 4);
  return path;
#else
  return argv0;
#endif
}

// Waits until `file` exists, or its directory is gone (the test that waits for this one ended).
void wait_for_file(const std::string& file) {
  const std::filesystem::path path(file);
  while (!std::filesystem::exists(path) && std::filesystem::exists(path.parent_path()))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Starts a copy of this program that waits for `file` to exist, holding the outputs.
void leave_holder(const std::string& file) {
#ifdef _WIN32
  char self[4096];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string line = "kelp_test_child \"waitfor=" + file + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {startup.hStdOutput, startup.hStdError}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION info{};
  if (CreateProcessA(std::string(self, n).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
#else
  if (fork() == 0) {
    wait_for_file(file);
    _exit(0);
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  // Unbuffered, so that what was printed is out when the process is killed.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::vector<std::string> args(argv, argv + argc);
#ifdef _WIN32
  // The arguments as CommandLineToArgvW reads the command line, in UTF-8 (argv is in the ANSI
  // code page).
  int wide_count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  args.assign(wide_count, std::string());
  for (int i = 0; i < wide_count; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string& arg = args[i];
    arg.resize(n > 0 ? n - 1 : 0);
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
  }
  LocalFree(wide);
  argc = wide_count;
#endif
  std::vector<std::string> ops;
  std::ifstream script(own_path(argv[0]) + ".ops", std::ios::binary);
  const bool scripted = script.good();
  if (scripted) {
    for (std::string line; std::getline(script, line);) ops.push_back(line);
  } else {
    for (int i = 1; i < argc; ++i) ops.push_back(args[i]);
  }
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string& op = ops[i];
    const std::size_t eq = op.find('=');
    const std::string name = op.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : op.substr(eq + 1);
    if (name == "out") {
      std::fputs(value.c_str(), stdout);
    } else if (name == "line") {
      std::fputs((value + "\n").c_str(), stdout);
    } else if (name == "err") {
      std::fputs(value.c_str(), stderr);
    } else if (name == "errline") {
      std::fputs((value + "\n").c_str(), stderr);
    } else if (name == "env") {
      const char* v = std::getenv(value.c_str());
      std::fputs(v != nullptr ? v : "unset", stdout);
    } else if (name == "stdin") {
      for (int c; (c = std::getchar()) != EOF;) std::putchar(c);
    } else if (name == "args") {
      for (std::size_t j = scripted ? 1 : i + 1; j < (scripted ? static_cast<std::size_t>(argc) : ops.size()); ++j)
        std::fputs(((scripted ? args[j] : ops[j]) + "|").c_str(), stdout);
      break;
    } else if (name == "touch") {
      std::ofstream(value, std::ios::binary) << "";
    } else if (name == "log") {
      std::ofstream log(value, std::ios::binary | std::ios::app);
      std::u8string cwd = std::filesystem::current_path().u8string();
      log << std::string(cwd.begin(), cwd.end());
      for (int j = 1; j < argc; ++j) log << ' ' << args[j];
      log << '\n';
    } else if (name == "spam") {
      for (int n = std::atoi(value.c_str()); n > 0; --n) {
        std::fputs("out line of some length ........\n", stdout);
        std::fputs("err line of some length ........\n", stderr);
      }
    } else if (name == "bytes" || name == "errbytes" || name == "zeros" || name == "errzeros") {
      static const char zeros[4096] = {};
      FILE* to = name.starts_with("err") ? stderr : stdout;
      for (long long n = name.ends_with("bytes") ? std::atoll(value.c_str()) : -1; n != 0;) {
        std::size_t chunk = n < 0 || n > 4096 ? 4096 : static_cast<std::size_t>(n);
        if (std::fwrite(zeros, 1, chunk, to) != chunk) return 1;
        if (n > 0) n -= static_cast<long long>(chunk);
      }
    } else if (name == "linger") {
      std::fflush(stdout);
      std::fflush(stderr);
      leave_holder(value);
    } else if (name == "waitfor") {
      wait_for_file(value);
    } else if (name == "exit") {
      std::fflush(stdout);
      std::fflush(stderr);
      return std::atoi(value.c_str());
    } else {
      std::fprintf(stderr, "kelp_test_child: unknown operation %s\n", op.c_str());
      return 125;
    }
  }
  return 0;
}
