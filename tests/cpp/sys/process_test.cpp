// Child processes: arguments passed as they are, working directory, environment, no input,
// both output streams drained, the output limit (standard output) and the tail of standard error,
// no waiting on pipes that outlive the child,
// failure to start reported. Each case runs with every launcher of the platform (posix_spawn and
// fork on POSIX, CreateProcessW on Windows), starting the test child program
// (support/child_program.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sys/process.h"
#include "support/query_test_util.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace kelp::process {
namespace {

using testing::child_program;
using testing::ScopedEnv;
using testing::TempDir;
using Launcher = IoResult<Output> (*)(const Command&);

class Process : public ::testing::TestWithParam<Launcher> {
 protected:
  IoResult<Output> child(Vec<std::string> ops, Optional<std::string> cwd = std::nullopt,
                         Vec<std::string> env_remove = {}) {
    return GetParam()(Command{child_program(), std::move(ops), std::move(cwd), std::move(env_remove)});
  }
};

TEST_P(Process, ArgumentsArriveAsTheyAre) {
  // Shell syntax, and what a Windows command line has to quote and escape.
  IoResult<Output> r = child({"args", "a b", "$HOME", "; echo no", "", "*", "a\"b", "\"", "back\\", "back\\\\",
                              "c:\\dir\\", "\\\"x\\\"", "tab\there", "caf\xC3\xA9 \xF0\x9F\x98\x80"});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes,
            "a b|$HOME|; echo no||*|a\"b|\"|back\\|back\\\\|c:\\dir\\|\\\"x\\\"|tab\there|caf\xC3\xA9 \xF0\x9F\x98\x80|");
  EXPECT_EQ(r->exit_status, 0);
}

TEST_P(Process, WorkingDirectoryEnvironmentAndInput) {
  TempDir dir;
  ScopedEnv env("KELP_PROCESS_TEST_DROP", "1");
  env.set("KELP_PROCESS_TEST_KEEP", "kept");
  IoResult<Output> r = child({"touch=here", "env=KELP_PROCESS_TEST_DROP", "out= ", "env=KELP_PROCESS_TEST_KEEP",
                              "stdin", "line=;end"},
                             dir.path(), {"KELP_PROCESS_TEST_DROP"});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes, "unset kept;end\n");
  EXPECT_TRUE(std::filesystem::exists(testing::fs_path(dir.at("here"))));
#ifdef _WIN32
  // Windows compares variable names without regard to case, and so does the removal.
  IoResult<Output> any_case = child({"env=KELP_PROCESS_TEST_DROP"}, std::nullopt, {"kelp_Process_Test_Drop"});
  ASSERT_TRUE(any_case.ok()) << any_case.error().display();
  EXPECT_EQ(any_case->stdout_bytes, "unset");
#endif
}

TEST_P(Process, BothStreamsDrainedWithoutDeadlockAndStatusReported) {
  // Far more than a pipe buffer on each stream, interleaved.
  IoResult<Output> r = child({"spam=3000", "exit=3"});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes.size(), 3000u * 33);
  EXPECT_EQ(r->stderr_bytes.size(), 3000u * 33);
  EXPECT_EQ(r->exit_status, 3);
}

TEST_P(Process, EndedBySignal) {
  KELP_POSIX_ONLY("signals");
  IoResult<Output> killed = GetParam()(Command{"/bin/sh", {"-c", "kill -9 $$"}, std::nullopt, {}});
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->exit_status, -1);
}

TEST_P(Process, OutputPastTheLimitIsCutAndTheChildKilled) {
  struct Case {
    Vec<std::string> ops;
    bool over_limit;
    std::size_t stdout_size, stderr_size;
  };
  constexpr std::size_t kLimit = 1 << 20;
#ifdef _WIN32
  constexpr int kKilled = 1;  // the exit code TerminateProcess is given, as Rust's kill gives it
#else
  constexpr int kKilled = -1;  // SIGKILL
#endif
  const Case cases[] = {
      {{"zeros"}, true, kLimit, 0},
      {{"bytes=1048576"}, false, kLimit, 0},  // exactly the limit
      // Standard error is not counted against the limit.
      {{"line=started", "errbytes=3145728"}, false, 8, 3 * kLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops[0]);
    Command command{child_program(), c.ops, std::nullopt, {}};
    command.output_limit = kLimit;
    IoResult<Output> r = GetParam()(command);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r->over_limit, c.over_limit);
    EXPECT_EQ(r->stdout_bytes.size(), c.stdout_size);
    EXPECT_EQ(r->stderr_bytes.size(), c.stderr_size);
    EXPECT_EQ(r->exit_status, c.over_limit ? kKilled : 0);
  }
}

TEST_P(Process, OfStandardErrorOnlyTheTailIsKept) {
  constexpr std::size_t kTail = 64 << 10;
  struct Case {
    Vec<std::string> ops;
    std::size_t tail;
    std::string stderr_end;  // the last bytes kept
    std::size_t stderr_size;
  };
  const Case cases[] = {
      // Far more than the tail, and than the output limit, beside a short answer.
      {{"line=answer", "errbytes=5000000", "errline=last"}, kTail, std::string(59, '\0') + "last\n", kTail},
      {{"line=answer", "err=abc", "errbytes=100", "err=defgh"}, 3, "fgh", 3},
      {{"line=answer", "errline=a", "errline=b"}, kTail, "a\nb\n", 4},
      {{"line=answer", "spam=3000"}, kTail, "err line of some length ........\n", kTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops[1]);
    Command command{child_program(), c.ops, std::nullopt, {}};
    command.output_limit = 1 << 20;
    command.stderr_tail = c.tail;
    IoResult<Output> r = GetParam()(command);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_FALSE(r->over_limit);
    EXPECT_EQ(r->exit_status, 0);
    EXPECT_EQ(r->stderr_bytes.size(), c.stderr_size);
    EXPECT_TRUE(r->stderr_bytes.ends_with(c.stderr_end));
    if (c.ops[1] == "spam=3000") {
      EXPECT_EQ(r->stdout_bytes.size(), 7 + 3000u * 33);
    } else {
      EXPECT_EQ(r->stdout_bytes, "answer\n");
    }
  }
}

TEST(ProcessTail, AppendKeepsTheLastBytes) {
  struct Case {
    std::string before, data;
    std::size_t tail;
    std::string after;
  };
  const Case cases[] = {
      {"", "abc", 5, "abc"},     {"ab", "cde", 5, "abcde"}, {"abcd", "ef", 5, "bcdef"},
      {"abcde", "f", 5, "bcdef"}, {"ab", "cdefgh", 5, "defgh"}, {"ab", "cdefg", 5, "cdefg"},
      {"abc", "", 2, "bc"},     {"", "abc", 0, ""},
  };
  for (const Case& c : cases) {
    std::string sink = c.before;
    detail::append_tail(sink, c.data.data(), c.data.size(), c.tail);
    EXPECT_EQ(sink, c.after) << c.before << " + " << c.data << " / " << c.tail;
  }
}

TEST_P(Process, PipesHeldByWhatTheChildLeftBehindAreNotWaitedFor) {
  // The child prints its answer and exits, leaving a process that holds both of its output
  // streams until the file `release` exists.
  TempDir dir;
  const std::string release = dir.at("release");
  IoResult<Output> r = child({"line=answer", "errline=note", "linger=" + release});
  dir.write("release", "");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes, "answer\n");
  EXPECT_EQ(r->stderr_bytes, "note\n");
  EXPECT_EQ(r->exit_status, 0);
}

TEST_P(Process, FailuresToStart) {
  TempDir dir;
  struct Case {
    Command command;
    int code;
  };
#ifdef _WIN32
  // A batch file would be run by cmd.exe, whose reading of arguments no quoting makes safe;
  // Windows strips the trailing dots and spaces of a name, so those name it too. Each is a copy
  // of a working program, so that only the refusal can stop it (Wine runs a program by its
  // content where the name's extension is not exactly .bat or .cmd).
  std::string batch = dir.at("tool.bat");
  std::string command_script = dir.at("tool.cmd");
  for (const std::string& copy : {batch, command_script})
    ASSERT_TRUE(std::filesystem::copy_file(testing::fs_path(child_program()), testing::fs_path(copy)));
  std::string not_a_program = dir.write("text.exe", "not a program");
  const Case cases[] = {
      {{batch + ".", {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{batch + " ", {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{dir.at("tool.BAT. . .."), {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{command_script, {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{command_script + " .", {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{dir.at("TOOL.Cmd"), {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{"C:\\nonexistent\\cargo", {}, std::nullopt, {}}, ERROR_FILE_NOT_FOUND},
      {{"kelp-no-such-program-anywhere", {}, std::nullopt, {}}, ERROR_FILE_NOT_FOUND},
      {{"", {}, std::nullopt, {}}, ERROR_FILE_NOT_FOUND},
      {{batch, {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{not_a_program, {}, std::nullopt, {}}, ERROR_BAD_EXE_FORMAT},
      {{child_program(), {}, dir.at("no-such-dir"), {}}, ERROR_DIRECTORY},
  };
#else
  std::string not_executable = dir.write("script", "#!/bin/sh\necho hi\n");
  const Case cases[] = {
      {{"/nonexistent/cargo", {}, std::nullopt, {}}, ENOENT},
      {{"kelp-no-such-program-anywhere", {}, std::nullopt, {}}, ENOENT},
      {{"", {}, std::nullopt, {}}, ENOENT},
      {{not_executable, {}, std::nullopt, {}}, EACCES},  // no execute permission
      {{child_program(), {}, dir.at("no-such-dir"), {}}, ENOENT},
  };
#endif
  for (const Case& c : cases) {
    IoResult<Output> r = GetParam()(c.command);
    ASSERT_FALSE(r.ok()) << c.command.program;
    EXPECT_EQ(r.error(), IoError::os(c.code)) << c.command.program << ": " << r.error().display();
  }
}

TEST_P(Process, ProgramFoundInPath) {
  std::filesystem::path program = testing::fs_path(child_program());
#ifdef _WIN32
  const char list_separator = ';';
#else
  const char list_separator = ':';
#endif
  const char* old = getenv("PATH");
  ScopedEnv env("PATH", testing::utf8_path(program.parent_path()) + list_separator + (old ? old : ""));
  // By its name alone (on Windows without .exe, which is added).
  IoResult<Output> r = GetParam()(Command{testing::utf8_path(program.stem()), {"line=found"}, std::nullopt, {}});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes, "found\n");
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(CreateProcess, Process, ::testing::Values(&run));
#else
#if KELP_HAVE_SPAWN_CHDIR
INSTANTIATE_TEST_SUITE_P(Spawn, Process, ::testing::Values(&detail::run_with_spawn));
#endif
INSTANTIATE_TEST_SUITE_P(Fork, Process, ::testing::Values(&detail::run_with_fork));
#endif

}  // namespace
}  // namespace kelp::process
