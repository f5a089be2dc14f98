// `.env` files: the syntax (a table of files and the entries they give), substitutions from
// the process environment and from earlier entries, bad and very large input, the process
// environment reader, the choice of the one file that is read (passing over files others could
// have planted above the package), and read errors.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "unicode/debug_str.h"
#include "sys/env.h"
#include "sys/fs.h"
#include "base/result.h"
#include "dotenv/dotenv.h"
#include "dotenv/scan.h"
#include "support/query_test_util.h"
#include "support/temp_dir.h"

namespace kelp::dotenv {
namespace {

using kelp::testing::ScopedEnv;
using kelp::testing::TempDir;

std::string render(const Vec<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) out += (out.empty() ? "" : "|") + e.key + "=" + e.value;
  return out;
}

TEST(DotEnvScan, Syntax) {
  ScopedEnv unset("KELPUNSET", std::nullopt);
  const struct {
    std::string file;
    std::string entries;
  } cases[] = {
      // Keys, `=`, `export`.
      {"DATABASE_URL=postgres://u:p@h:5432/db?sslmode=off\n", "DATABASE_URL=postgres://u:p@h:5432/db?sslmode=off"},
      {"export DATABASE_URL=x\n", "DATABASE_URL=x"},
      {"export=1\n", "export=1"},
      {"export \t A = 1\n", "A=1"},
      {"exportA=1\n", "exportA=1"},
      {"export A 1\nexport\nB=2\n", "B=2"},
      {"  _a.b9 =v\n", "_a.b9=v"},
      {"1A=x\nA-B=x\nA x\n=x\n-\n", ""},
      // Line ends, comments, empty values.
      {"A=1\r\nB=2\r\n\r\n\nC=3", "A=1|B=2|C=3"},
      {"# A=1\n   # it's a comment\nB=2\n", "B=2"},
      {"A=\nB= # c\nC=#x\nD=   \n", "A=|B=|C=|D="},
      // Unquoted values: a space or tab ends them, a comment may follow.
      {"A=a b\nB=a # note\nC=a#b\nD=a\t#b\nE=a \t \n", "B=a|C=a#b|D=a|E=a"},
      // A comment after several spaces is cut too, so its quote opens nothing.
      {"A=a  # it's\nB=2\n", "A=a|B=2"},
      // Quotes: joined with unquoted pieces; double quotes span lines and keep the line feed.
      {"A=\"l1\nl2\"\nB='x\ny'\nC=a'b c'\"d\"e\n", "A=l1\nl2|B=x\ny|C=ab cde"},
      {"A=\"a\\\"b\\\\c\\$d\\ e\\nf\"\nB='a\\b$c'\n", "A=a\"b\\c$d e\nf|B=a\\b$c"},
      {"A=\\n\\$\\ x\\'\\\"\nB=\\q\nC=\"\\t\"\n", "A=\n$ x'\""},
      // A file that ends inside quotes, or after a backslash or whitespace, gives nothing more.
      {"A='open\nB=2\n", ""},
      {"A=\"open\nB=2", ""},
      {"A=1\nB=b\\", "A=1"},
      {"A=1\nB=b ", "A=1"},
      {"A=b\\\nB=2\n", "A=b|B=2"},
      // Substitutions from earlier entries; unbraced names are letters and digits only.
      {"X=1\nA=\"$X\"\nB=\"${X}\"\n", "X=1|B=1"},
      {"X_Y=whole\nX=a\nA=$X_Y\nB=${X_Y}\n", "X_Y=whole|X=a|A=a_Y|B=whole"},
      {"X=1\nA=$X$X\nC=$X c\nD=$X#d\n", "X=1|A=11|C=1 c|D=1#d"},
      // The line's quotes are found before substitutions are: this quote opens a section.
      {"X=1\nB=$X'q\nC=2\n", "X=1"},
      {"A=${KELPUNSET}x$KELPUNSET\nB=$\nC=$ b\nD=${}\nE=${\n", "A=x|B=|C= b|D="},
      {"A=${X\nB=2\n", "B=2"},
      {"E=\nA=[$E]\nD=1\nD=2\nB=$D\n", "E=|A=[]|D=1|D=2|B=2"},
      {"A=$B\nB=1\n", "A=|B=1"},
      {"A='$X'\nX=1\n", "A=$X|X=1"},
      // Lines that are not UTF-8 are dropped with the logical line they belong to.
      {"A=\xff\nB=2\n", "B=2"},
      {"A=\"x\n\xc3\nB=2\n", "B=2"},
      {std::string("A=1\n\x00\x01\x02=\n\x80\x80\nB=2\n", 16), "A=1|B=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_str(c.file));
    EXPECT_EQ(render(scan(c.file)), c.entries);
  }
}

TEST(DotEnvScan, ProcessEnvironmentComesFirst) {
  ScopedEnv env("KELPDOTENVT", "from env");
#ifndef _WIN32
  env.set("KELPDOTENVBAD", "\xff");  // not UTF-8, which a Windows value cannot be
#endif
  env.set("KELP\xc3\xa9", "u");  // names of any script, letters and digits
  EXPECT_EQ(render(scan("KELPDOTENVT=file\nKELPDOTENVBAD=file\nA=$KELPDOTENVT/${KELPDOTENVBAD}/$KELP\xc3\xa9!\n")),
            "KELPDOTENVT=file|KELPDOTENVBAD=file|A=from env/file/u!");
}

TEST(DotEnvScan, BadAndLargeInputAnswersInLinearTime) {
  constexpr std::size_t kTenMegabytes = 10 << 20;
  std::string binary(kTenMegabytes / 10, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7919 % 251);
  const std::string long_value(kTenMegabytes, 'v');
  const std::string inputs[] = {
      binary,
      "A=" + long_value + "\n",
      "A=\"" + long_value,
      "A=${" + long_value,
      std::string(kTenMegabytes, '\''),
      std::string(kTenMegabytes, '\\'),
      std::string(kTenMegabytes, '\n'),
  };
  for (const std::string& input : inputs) {
    const auto start = std::chrono::steady_clock::now();
    const auto entries = scan(input);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_LE(entries.size(), 1u);
  }
  EXPECT_EQ(scan("A=" + long_value + "\n")[0].value.size(), kTenMegabytes);
  // Doubling through substitutions stops at the file's budget instead of growing without end.
  std::string doubling = "A0=" + std::string(1 << 16, 'x') + "\n";
  for (int i = 1; i <= 40; ++i) doubling += "A" + std::to_string(i) + "=${A" + std::to_string(i - 1) + "}${A" + std::to_string(i - 1) + "}\n";
  std::size_t longest = 0;
  std::string keys;
  for (const Entry& e : scan(doubling)) {
    longest = std::max(longest, e.value.size());
    if (e.key.size() == 2) keys += e.key;
  }
  EXPECT_EQ(longest, std::size_t{1} << 19);
  EXPECT_EQ(keys, "A0A1A2A3A5A6A7A8A9");  // A4 would pass 1 MiB of substituted text
}

TEST(Env, ReadsTheProcessEnvironment) {
  ScopedEnv set("KELP_ENV_T", "value");
  set.set("KELP_ENV_EMPTY", "");
  set.set("KELP_ENV_UNSET", std::nullopt);
  set.set("KELP_ENV_WIDE", "caf\xc3\xa9 \xf0\x9f\x98\x80");
  EXPECT_EQ(env("KELP_ENV_T"), "value");
  EXPECT_EQ(env("KELP_ENV_EMPTY"), "");
  EXPECT_EQ(env("KELP_ENV_WIDE"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
#ifdef _WIN32
  // A value that is not valid UTF-16 (an unpaired surrogate) is not Unicode, as in Rust.
  SetEnvironmentVariableW(L"KELP_ENV_BAD", (std::wstring(L"a") + wchar_t(0xD800) + L"b").c_str());
  EXPECT_EQ(env("KELP_ENV_BAD"), std::nullopt);
  EXPECT_EQ(env_missing_description("KELP_ENV_BAD"), "environment variable was not valid unicode: \"a\\u{d800}b\"");
  SetEnvironmentVariableW(L"KELP_ENV_BAD", nullptr);
#else
  set.set("KELP_ENV_BAD", "a\xc3(");
  EXPECT_EQ(env("KELP_ENV_BAD"), std::nullopt);
#endif
  EXPECT_EQ(env_missing_description("KELP_ENV_UNSET"), "environment variable not found");
  EXPECT_EQ(env("KELP_ENV_UNSET"), std::nullopt);
  EXPECT_EQ(env(""), std::nullopt);
  EXPECT_EQ(env("KELP_ENV_T=value"), std::nullopt);
  EXPECT_EQ(env(std::string_view("KELP_ENV_T\0x", 12)), std::nullopt);
}

// Runs a test with another working directory, restored afterwards.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(testing::fs_path(dir));
  }
  ~WorkingDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

std::string describe(const DotEnvValues& v) {
  auto one = [](const Optional<std::string>& s) { return s ? *s : std::string("-"); };
  return one(v.database_url) + " " + one(v.offline) + " " + one(v.offline_dir);
}

TEST(LoadDotEnv, PackageRootFileHidesTheWorkingDirectories) {
  TempDir dir;
  dir.mkdir("package");
  dir.mkdir("cwd");
  dir.write(".env", "DATABASE_URL=above\nKELP_OFFLINE_DIR=above\n");
  dir.write("cwd/.env", "DATABASE_URL=cwd\n");
  dir.write("package/.env", "DATABASE_URL=first\nKELP_OFFLINE=true\nOTHER=1\nDATABASE_URL=second\n");
  WorkingDirectory cwd(dir.at("cwd"));
  EXPECT_EQ(describe(load_dot_env(dir.at("package"))), "second true -");
}

TEST(LoadDotEnv, NearestRegularFileFromTheWorkingDirectoryUp) {
  TempDir dir;
  dir.mkdir("package");
  dir.mkdir("a");
  dir.mkdir("a/b");
  dir.mkdir("a/b/.env");  // not a regular file: passed over
  dir.write("a/.env", "export KELP_OFFLINE_DIR=./queries\nKELP_OFFLINE=0\n");
  dir.write(".env", "DATABASE_URL=top\n");
  {
    WorkingDirectory cwd(dir.at("a/b"));
    EXPECT_EQ(describe(load_dot_env(dir.at("package"))), "- 0 ./queries");
  }
  {
    WorkingDirectory cwd(dir.at("package"));
    EXPECT_EQ(describe(load_dot_env(dir.at("package"))), "top - -");
  }
}

TEST(LoadDotEnv, DanglingLinkInThePackageRootIsNotThere) {
  KELP_POSIX_ONLY("symbolic links");
  TempDir dir;
  dir.mkdir("package");
  dir.write(".env", "DATABASE_URL=top\n");
  dir.symlink(dir.at("missing"), "package/.env");
  WorkingDirectory cwd(dir.at("package"));
  EXPECT_EQ(describe(load_dot_env(dir.at("package"))), "top - -");
}

TEST(LoadDotEnv, PackageRootFileThatCannotBeOpenedPanics) {
  KELP_POSIX_ONLY("a socket in the file system");
#ifndef _WIN32
  TempDir dir;
  // A socket exists but cannot be opened.
  const std::string socket_path = dir.at(".env");
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  try {
    load_dot_env(dir.path());
    ADD_FAILURE() << "no panic";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message, "failed to load environment from \"" + socket_path + "\", No such device or address (os error 6)");
  }
  close(fd);
#endif
}

#ifndef _WIN32
// A FIFO that a thread fills with `content`. Its writer is connected before the constructor
// returns (a reader is held open meanwhile), so a reader that opens it later sees all of it.
class FedFifo {
 public:
  FedFifo(const std::string& path, std::string content) {
    signal(SIGPIPE, SIG_IGN);  // the writer learns from EPIPE that the readers are gone
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    keeper_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(path.c_str(), O_WRONLY);
    EXPECT_GE(writer, 0);
    thread_ = std::thread([writer, content = std::move(content)] {
      for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = write(writer, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(writer);
    });
  }
  ~FedFifo() {
    close(keeper_);
    thread_.join();
  }

 private:
  int keeper_ = -1;
  std::thread thread_;
};

TEST(LoadDotEnv, ReadErrorEndsTheFileKeepingTheWholeLinesBefore) {
  // Past the size bound of a file without a known size: the line it cuts and the rest are lost.
  TempDir dir;
  FedFifo fifo(dir.at(".env"), "DATABASE_URL=kept\nKELP_OFFLINE=true\nKELP_OFFLINE_DIR=" +
                                   std::string(fs::kMaxUnsizedRead, 'x') + "\nDATABASE_URL=late\n");
  EXPECT_EQ(describe(load_dot_env(dir.path())), "kept true -");

  // A device that never ends gives nothing, without a panic.
  TempDir endless;
  endless.symlink("/dev/zero", ".env");
  EXPECT_EQ(describe(load_dot_env(endless.path())), "- - -");
}
#endif

TEST(LoadDotEnv, DirectoryNamedDotEnvInThePackageRoot) {
  TempDir other;
  other.mkdir("package");
  const std::string in_package = other.mkdir("package" + testing::kSep + ".env");
  other.write(".env", "DATABASE_URL=above\n");
  WorkingDirectory cwd(other.at("package"));
#ifdef _WIN32
  // It does not open, on Windows: like any file of the package root that does not open, a panic.
  try {
    load_dot_env(other.at("package"));
    ADD_FAILURE() << "no panic";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message, "failed to load environment from " + debug_str(in_package) + ", " +
                                 IoError::os(5).display());
  }
#else
  // It opens but reads nothing: no values, and no search upwards either.
  (void)in_package;
  EXPECT_EQ(describe(load_dot_env(other.at("package"))), "- - -");
#endif
}

#ifndef _WIN32

// The upward search from <dir>/a/b: <dir>/a/.env is the candidate under test, <dir>/.env a
// trusted one further up.
class PlantedDotEnv : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    dir.mkdir("package");
    dir.mkdir("a");
    dir.mkdir("a/b");
    dir.write(".env", "DATABASE_URL=above\n");
    dir.write("trusted", "DATABASE_URL=linked\n");
  }
  std::string found_from_below() {
    WorkingDirectory cwd(dir.at("a/b"));
    return describe(load_dot_env(dir.at("package")));
  }
};

TEST_F(PlantedDotEnv, FileWritableByOthersIsPassedOver) {
  const std::string candidate = dir.write("a/.env", "DATABASE_URL=near\n");
  const struct {
    mode_t mode;
    std::string found;
  } cases[] = {{0644, "near - -"}, {0664, "near - -"}, {0600, "near - -"}, {0646, "above - -"}, {0666, "above - -"}};
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(candidate.c_str(), c.mode), 0);
    EXPECT_EQ(found_from_below(), c.found) << std::oct << c.mode;
  }
  // Through a link, the file it names counts.
  ASSERT_EQ(unlink(candidate.c_str()), 0);
  ASSERT_EQ(chmod(dir.at("trusted").c_str(), 0666), 0);
  dir.symlink(dir.at("trusted"), "a/.env");
  EXPECT_EQ(found_from_below(), "above - -");
}

TEST_F(PlantedDotEnv, FileOrLinkOwnedByAnotherUserIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user id needs root";
  constexpr uid_t kOtherUser = 4242;
  const std::string candidate = dir.write("a/.env", "DATABASE_URL=near\n");
  ASSERT_EQ(chown(candidate.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(found_from_below(), "above - -");
  ASSERT_EQ(chown(candidate.c_str(), 0, kOtherUser), 0);
  EXPECT_EQ(found_from_below(), "near - -");

  // A link planted by another user, naming a file of ours; and ours, naming another user's.
  ASSERT_EQ(unlink(candidate.c_str()), 0);
  const std::string link = dir.symlink(dir.at("trusted"), "a/.env");
  ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(found_from_below(), "above - -");
  ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
  EXPECT_EQ(found_from_below(), "linked - -");
  ASSERT_EQ(chown(dir.at("trusted").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(found_from_below(), "above - -");

  // The package root's `.env` is read whoever owns it.
  const std::string in_package = dir.write("package/.env", "DATABASE_URL=package\n");
  ASSERT_EQ(chown(in_package.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(in_package.c_str(), 0666), 0);
  EXPECT_EQ(found_from_below(), "package - -");
}

TEST_F(PlantedDotEnv, DirectoryOthersCanChangeIsPassedOver) {
  const std::string candidate_dir = dir.at("a");
  dir.write("a/.env", "DATABASE_URL=near\n");
  // Writable by all: anyone may swap the entries, unless the sticky bit keeps each to its owner.
  const struct {
    mode_t mode;
    std::string found;
  } cases[] = {{0755, "near - -"}, {0775, "near - -"}, {0777, "above - -"}, {0757, "above - -"},
               {01777, "near - -"}, {01757, "near - -"}};
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(candidate_dir.c_str(), c.mode), 0);
    EXPECT_EQ(found_from_below(), c.found) << std::oct << c.mode;
  }
  ASSERT_EQ(chmod(candidate_dir.c_str(), 0755), 0);

  if (geteuid() != 0) GTEST_SKIP() << "giving a directory to another user id needs root";
  constexpr uid_t kOtherUser = 4242;
  ASSERT_EQ(chown(candidate_dir.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(found_from_below(), "above - -");
  ASSERT_EQ(chown(candidate_dir.c_str(), 0, kOtherUser), 0);
  EXPECT_EQ(found_from_below(), "near - -");

  // The package root's `.env` is read wherever it is.
  const std::string package = dir.at("package");
  dir.write("package/.env", "DATABASE_URL=package\n");
  ASSERT_EQ(chown(package.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(package.c_str(), 0777), 0);
  EXPECT_EQ(found_from_below(), "package - -");
}

TEST_F(PlantedDotEnv, FileSwappedDuringTheChecksIsNeverTaken) {
  // A trusted file and one writable by others, renamed over `.env` in turn by another thread
  // (through a spare hard link each time, so that `.env` is always one of the two).
  const std::string trusted = dir.write("a/trusted", "DATABASE_URL=near\n");
  const std::string planted = dir.write("a/planted", "DATABASE_URL=planted\n");
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  const std::string entry = dir.at("a/.env");
  const std::string spare = dir.at("a/spare");
  ASSERT_EQ(link(trusted.c_str(), entry.c_str()), 0);
  std::atomic<bool> stop{false};
  std::atomic<bool> swapper_failed{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    for (bool to_trusted = false; !stop; to_trusted = !to_trusted, ++swaps) {
      if (link((to_trusted ? trusted : planted).c_str(), spare.c_str()) != 0 ||
          rename(spare.c_str(), entry.c_str()) != 0) {
        swapper_failed = true;
        break;
      }
    }
  });

  // At least 3,000 loads, during at least 1,000 swaps.
  WorkingDirectory cwd(dir.at("a/b"));
  int loads = 0;
  int near = 0;
  int above = 0;
  for (; (loads < 3000 || swaps < 1000) && !swapper_failed; ++loads) {
    const std::string found = describe(load_dot_env(dir.at("package")));
    if (found == "near - -") ++near;
    else if (found == "above - -") ++above;
    else ADD_FAILURE() << "took " << found << " in load " << loads;
  }
  stop = true;
  swapper.join();
  EXPECT_FALSE(swapper_failed);
  EXPECT_EQ(near + above, loads);
}

#else
TEST(PlantedDotEnv, OwnerAndModeChecks) {
  GTEST_SKIP() << "depends on POSIX: owners and mode bits (Windows has neither, and takes every .env found)";
}
#endif

}  // namespace
}  // namespace kelp::dotenv
