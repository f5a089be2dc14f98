// Child processes: arguments passed as they are, working directory, environment, no input,
// both output streams drained, the output limit, no waiting on pipes that outlive the child,
// failure to start reported. Each case runs with both launchers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "sys/process.h"
#include "support/query_test_util.h"
#include "support/temp_dir.h"

namespace kelp::process {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using Launcher = IoResult<Output> (*)(const Command&);

class Process : public ::testing::TestWithParam<Launcher> {
 protected:
  IoResult<Output> sh(const std::string& script, std::vector<std::string> extra = {}) {
    Command c{"/bin/sh", {"-c", script, "sh"}, std::nullopt, {}};
    for (std::string& a : extra) c.args.push_back(std::move(a));
    return GetParam()(c);
  }
};

TEST_P(Process, ArgumentsAreNotInterpretedByAShell) {
  IoResult<Output> r = sh("printf '%s|' \"$@\"", {"a b", "$HOME", "; echo no", ""});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes, "a b|$HOME|; echo no||");
  EXPECT_EQ(r->exit_status, 0);
}

TEST_P(Process, WorkingDirectoryEnvironmentAndInput) {
  TempDir dir;
  ScopedEnv env("KELP_PROCESS_TEST_DROP", "1");
  env.set("KELP_PROCESS_TEST_KEEP", "kept");
  Command c{"/bin/sh", {"-c", "pwd; echo ${KELP_PROCESS_TEST_DROP-unset} $KELP_PROCESS_TEST_KEEP; cat; echo end"},
            dir.path(), {"KELP_PROCESS_TEST_DROP"}};
  IoResult<Output> r = GetParam()(c);
  ASSERT_TRUE(r.ok()) << r.error().display();
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(r->stdout_bytes, std::string(real) + "\nunset kept\nend\n");
}

TEST_P(Process, BothStreamsDrainedWithoutDeadlockAndStatusReported) {
  // Far more than a pipe buffer on each stream, interleaved.
  IoResult<Output> r =
      sh("i=0; while [ $i -lt 3000 ]; do echo 'out line of some length ........'; "
         "echo 'err line of some length ........' >&2; i=$((i+1)); done; exit 3");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes.size(), 3000u * 33);
  EXPECT_EQ(r->stderr_bytes.size(), 3000u * 33);
  EXPECT_EQ(r->exit_status, 3);
  IoResult<Output> killed = sh("kill -9 $$");
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->exit_status, -1);
}

TEST_P(Process, OutputPastTheLimitIsCutAndTheChildKilled) {
  struct Case {
    std::string script;
    bool over_limit;
    std::size_t stdout_size, stderr_size;
  };
  constexpr std::size_t kLimit = 1 << 20;
  const Case cases[] = {
      {"exec cat /dev/zero", true, kLimit, 0},
      {"echo started; exec cat /dev/zero >&2", true, 8, kLimit},
      {"head -c 1048576 /dev/zero", false, kLimit, 0},  // exactly the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Command command{"/bin/sh", {"-c", c.script}, std::nullopt, {}};
    command.output_limit = kLimit;
    IoResult<Output> r = GetParam()(command);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r->over_limit, c.over_limit);
    EXPECT_EQ(r->stdout_bytes.size(), c.stdout_size);
    EXPECT_EQ(r->stderr_bytes.size(), c.stderr_size);
    EXPECT_EQ(r->exit_status, c.over_limit ? -1 : 0);
  }
}

TEST_P(Process, PipesHeldByWhatTheChildLeftBehindAreNotWaitedFor) {
  // The child prints its answer and exits, leaving a process that holds both of its output
  // streams until this test opens the FIFO it waits on.
  TempDir dir;
  const std::string fifo = dir.at("release");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  IoResult<Output> r = sh("echo answer; echo note >&2; cat \"$1\" &", {fifo});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes, "answer\n");
  EXPECT_EQ(r->stderr_bytes, "note\n");
  EXPECT_EQ(r->exit_status, 0);
  int release = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(release, 0);
  close(release);
}

TEST_P(Process, FailuresToStart) {
  TempDir dir;
  std::string not_executable = dir.write("script", "#!/bin/sh\necho hi\n");
  struct Case {
    Command command;
    int code;
  };
  const Case cases[] = {
      {{"/nonexistent/cargo", {}, std::nullopt, {}}, ENOENT},
      {{"kelp-no-such-program-anywhere", {}, std::nullopt, {}}, ENOENT},
      {{"", {}, std::nullopt, {}}, ENOENT},
      {{not_executable, {}, std::nullopt, {}}, EACCES},
      {{"/bin/sh", {"-c", "true"}, dir.at("no-such-dir"), {}}, ENOENT},
  };
  for (const Case& c : cases) {
    IoResult<Output> r = GetParam()(c.command);
    ASSERT_FALSE(r.ok()) << c.command.program;
    EXPECT_EQ(r.error(), IoError::os(c.code)) << c.command.program << ": " << r.error().display();
  }
}

TEST_P(Process, ProgramFoundInPath) {
  IoResult<Output> r = GetParam()(Command{"sh", {"-c", "echo found"}, std::nullopt, {}});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->stdout_bytes, "found\n");
}

#if KELP_HAVE_SPAWN_CHDIR
INSTANTIATE_TEST_SUITE_P(Spawn, Process, ::testing::Values(&detail::run_with_spawn));
#endif
INSTANTIATE_TEST_SUITE_P(Fork, Process, ::testing::Values(&detail::run_with_fork));

}  // namespace
}  // namespace kelp::process
