// File-system services and I/O error texts: UTF-8 checks of whole-file reads (including the
// ASCII fast path), bounded reads, paths holding a NUL, metadata, canonical paths, joining, and
// the error display/debug forms.
#include "sys/fs.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "unicode/debug_str.h"
#include "support/os_codes.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::kFileTooLarge;
using testing::kNotFound;
using testing::TempDir;

#ifdef _WIN32
// Opening a directory to read it fails on Windows (as in Rust); on POSIX it opens, and reading fails.
constexpr bool kDirectoryOpens = false;
#else
constexpr bool kDirectoryOpens = true;
#endif

TEST(Fs, ReadTextFileChecksUtf8Everywhere) {
  const std::string ascii17 = "abcdefghijklmnopq";
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {ascii17 + ascii17, true},
      {ascii17 + "caf\xc3\xa9" + ascii17 + "\xf0\x9f\x98\x80", true},
      {"\xEF\xBB\xBF" "SELECT 1;", true},
      {ascii17 + "\xff", false},                       // after a run of whole words
      {"abc\xff" "defghijklmnop", false},              // inside the first word
      {ascii17 + "\xc3", false},                       // truncated at the end
      {ascii17 + "\xc3" "abcdefgh", false},            // lead byte without continuation
      {"\xed\xa0\x80" + ascii17, false},              // surrogate
      {"\xc0\xaf" + ascii17, false},                  // overlong
      {std::string(4096, 'x') + "\x80" + std::string(7, 'y'), false},
  };
  TempDir dir;
  for (const auto& [content, valid] : cases) {
    SCOPED_TRACE(debug_str(content));
    std::string path = dir.write("f", content);
    IoResult<std::string> text = fs::read_text_file(path);
    ASSERT_EQ(text.ok(), valid);
    if (valid) EXPECT_EQ(*text, content);
    else EXPECT_EQ(text.error(), IoError::invalid_utf8());
    IoResult<std::string> bytes = fs::read_file(path);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, content);
  }
}

TEST(Fs, ReadFailuresCarryTheErrno) {
  TempDir dir;
  IoResult<std::string> missing = fs::read_file(dir.at("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), IoError::os(kNotFound));
  IoResult<std::string> directory = fs::read_text_file(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(), IoError::os(kDirectoryOpens ? EISDIR : testing::kAccessDenied));
}

TEST(Fs, ReadingAFifoWithoutWriterDoesNotBlock) {
  KELP_POSIX_ONLY("FIFOs");
#ifndef _WIN32
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.at("pipe").c_str(), 0644), 0);
  IoResult<std::string> r = fs::read_file(dir.at("pipe"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "");
#endif
}

// Runs `read` and checks that it failed with a timeout, at the time bound and not much later.
template <class Read>
void expect_timeout_at_the_bound(Read read) {
  const auto start = std::chrono::steady_clock::now();
  const IoError error = read();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error, IoError::os(testing::kTimedOut)) << error.display();
  // Less a little: Windows' tick count, which the deadline is set by, moves in steps of 10-16 ms.
  EXPECT_GE(took, std::chrono::milliseconds(fs::kStreamReadTimeoutMs - 100));
  EXPECT_LT(took, std::chrono::milliseconds(fs::kStreamReadTimeoutMs) + std::chrono::seconds(30));
}

// A writer that holds a pipe open and never writes, or writes a byte now and then without end:
// the read stops at its time bound and fails.
TEST(Fs, ReadingAPipeThatNeverEndsStopsAtTheTimeBound) {
#ifdef _WIN32
  const std::string name = "\\\\.\\pipe\\kelp-fs-test-" + std::to_string(GetCurrentProcessId());
  const std::wstring wide_name(name.begin(), name.end());
  HANDLE server = CreateNamedPipeW(wide_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  expect_timeout_at_the_bound([&] { return fs::read_file(name).error(); });
  CloseHandle(server);
#else
  signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const std::string silent = dir.at("silent");
  const std::string trickling = dir.at("trickling");
  int writers[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& path = i == 0 ? silent : trickling;
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const int keeper = open(path.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer open at once
    writers[i] = open(path.c_str(), O_WRONLY);
    ASSERT_GE(writers[i], 0);
    close(keeper);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      if (write(writers[1], "A", 1) < 0 && errno != EAGAIN) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::thread read_trickling([&] {
    expect_timeout_at_the_bound([&] { return fs::read_file_partial(trickling).error(); });
  });
  expect_timeout_at_the_bound([&] { return fs::read_text_file(silent).error(); });
  read_trickling.join();
  stop = true;
  trickle.join();
  close(writers[0]);
  close(writers[1]);
#endif
}

TEST(Fs, ReadingADeviceEndsAtItsEndOrAtTheBound) {
#ifdef _WIN32
  IoResult<std::string> null_device = fs::read_file("NUL");
  ASSERT_TRUE(null_device.ok()) << null_device.error().display();
  EXPECT_EQ(*null_device, "");
#endif
  KELP_POSIX_ONLY("/dev/null and /dev/zero");
  IoResult<std::string> empty = fs::read_file("/dev/null");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
  IoResult<std::string> endless = fs::read_file("/dev/zero");
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), IoError::os(kFileTooLarge));
  // A partial read keeps what came before the bound.
  IoResult<fs::PartialRead> partial = fs::read_file_partial("/dev/zero");
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->bytes.size(), fs::kMaxUnsizedRead);
  EXPECT_EQ(partial->error, IoError::os(kFileTooLarge));
}

TEST(Fs, RegularFileReportingSizeZeroIsBoundedToo) {
  KELP_POSIX_ONLY("/proc files");
#ifndef _WIN32
  // About 256 GB of page table entries behind a regular file of size 0, also through a link.
  if (!fs::metadata("/proc/self/pagemap").ok()) GTEST_SKIP() << "no /proc/self/pagemap on this system";
  ASSERT_EQ(fs::metadata("/proc/self/pagemap")->size, 0u);
  TempDir dir;
  dir.symlink("/proc/self/pagemap", "migration.sql");
  for (const std::string& path : {std::string("/proc/self/pagemap"), dir.at("migration.sql")}) {
    IoResult<std::string> r = fs::read_file(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), IoError::os(kFileTooLarge)) << path;
  }
#endif
}

TEST(Fs, PartialReadSeparatesOpeningFromReading) {
  TempDir dir;
  // A directory opens, then fails to read: a read error after no bytes (on Windows it does not
  // open).
  IoResult<fs::PartialRead> directory = fs::read_file_partial(dir.path());
  if (kDirectoryOpens) {
    ASSERT_TRUE(directory.ok());
    EXPECT_EQ(directory->bytes, "");
    EXPECT_EQ(directory->error, IoError::os(EISDIR));
  } else {
    EXPECT_EQ(directory.error(), IoError::os(testing::kAccessDenied));
  }
  EXPECT_EQ(fs::read_file_partial(dir.at("missing")).error(), IoError::os(kNotFound));
  IoResult<fs::PartialRead> whole = fs::read_file_partial(dir.write("f", "A=1\n"));
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->bytes, "A=1\n");
  EXPECT_FALSE(whole->error);
}

// A C string ends at its first NUL: "<dir>/a.sql\0x" must not name <dir>/a.sql, whatever the
// operation.
TEST(Fs, PathWithNulNamesNoFile) {
  TempDir dir;
  dir.write("a.sql", "SELECT 1");
  dir.mkdir("migrations");
  const std::string file = dir.at("a.sql") + std::string("\0x", 2);
  const std::string directory = dir.at("migrations") + std::string("\0", 1);
  const IoError nul = IoError::nul_in_path();
  for (const std::string& path : {file, directory, std::string("\0", 1)}) {
    SCOPED_TRACE(debug_str(path));
    EXPECT_EQ(fs::read_file(path).error(), nul);
    EXPECT_EQ(fs::read_file_partial(path).error(), nul);
    EXPECT_EQ(fs::read_text_file(path).error(), nul);
    EXPECT_EQ(fs::metadata(path).error(), nul);
    EXPECT_EQ(fs::symlink_metadata(path).error(), nul);
    EXPECT_EQ(fs::canonicalize(path).error(), nul);
    EXPECT_EQ(fs::DirectoryReader::open(path).error(), nul);
  }
}

TEST(Fs, MetadataCanonicalizeAndJoin) {
  TempDir dir;
  std::string file = dir.write("a.sql", "12345");
  dir.mkdir("sub");
  IoResult<fs::Metadata> meta = fs::metadata(file);
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->is_file());
  EXPECT_EQ(meta->size, 5u);
  EXPECT_TRUE(fs::symlink_metadata(file)->is_file());
  EXPECT_TRUE(fs::metadata(dir.at("sub"))->is_dir());
  EXPECT_EQ(fs::metadata(dir.at("nope")).error(), IoError::os(kNotFound));

  IoResult<std::string> canonical_dir = fs::canonicalize(dir.path());
  ASSERT_TRUE(canonical_dir.ok());
  const std::string sep(1, testing::kSeparator);
  EXPECT_EQ(*fs::canonicalize(dir.at("sub" + sep + ".." + sep + "a.sql")), *canonical_dir + sep + "a.sql");
  EXPECT_EQ(fs::canonicalize(dir.at("nope")).error(), IoError::os(kNotFound));
#ifdef _WIN32
  // The verbatim form Rust's canonicalize returns on Windows.
  EXPECT_TRUE(canonical_dir->starts_with("\\\\?\\")) << *canonical_dir;
  // A name with a forward slash is the same path.
  EXPECT_EQ(*fs::canonicalize(dir.path() + "/sub/../a.sql"), *canonical_dir + "\\a.sql");

  EXPECT_EQ(fs::join_path("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(fs::join_path("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(fs::join_path("C:/a/", "b"), "C:/a/b");
  EXPECT_EQ(fs::join_path("", "b"), "b");
  EXPECT_EQ(fs::join_path("C:\\a", "D:\\b"), "D:\\b");
  EXPECT_EQ(fs::join_path("\\\\?\\C:\\a", "b.sql"), "\\\\?\\C:\\a\\b.sql");
  // A name that was not valid UTF-16 (WTF-8 of the surrogate D800) shows one U+FFFD, as in Rust.
  EXPECT_EQ(fs::display_path("C:\\caf\xed\xa0\x80\xff\\x"), "C:\\caf\xEF\xBF\xBD\xEF\xBF\xBD\\x");
#else
  EXPECT_EQ(fs::join_path("/a", "b"), "/a/b");
  EXPECT_EQ(fs::join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(fs::join_path("", "b"), "b");
  EXPECT_EQ(fs::join_path("/a", "/b"), "/b");
  EXPECT_EQ(fs::join_path("C:\\a", "b"), "C:\\a/b");
  EXPECT_EQ(fs::display_path("/caf\xff/x"), "/caf\xEF\xBF\xBD/x");
#endif
}

TEST(Fs, LinksModesAndOwners) {
  KELP_POSIX_ONLY("symbolic links, mode bits and owner ids");
#ifndef _WIN32
  TempDir dir;
  std::string file = dir.write("a.sql", "12345");
  dir.symlink(file, "link");
  dir.mkdir("sub");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);

  IoResult<fs::Metadata> meta = fs::metadata(dir.at("link"));
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->is_file());
  EXPECT_EQ(meta->size, 5u);
  EXPECT_EQ(meta->owner, geteuid());
  EXPECT_EQ(meta->permissions, 0640u);
  IoResult<fs::Metadata> link = fs::symlink_metadata(dir.at("link"));
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link->kind, fs::FileKind::Other);
  EXPECT_EQ(link->owner, geteuid());
  IoResult<std::string> canonical_dir = fs::canonicalize(dir.path());
  ASSERT_TRUE(canonical_dir.ok());
  EXPECT_EQ(*fs::canonicalize(dir.at("sub/../link")), *canonical_dir + "/a.sql");
#endif
}

// The owner the `.env` trust rule accepts: the effective user or root on POSIX; the current
// user, Administrators or SYSTEM on Windows. A file owned by anyone else is not trusted.
TEST(Fs, OwnerTrustedForOwnFilesOnly) {
  TempDir dir;
  std::string file = dir.write(".env", "DATABASE_URL=sqlite::memory:\n");
  IoResult<fs::Metadata> own = fs::metadata(file);
  ASSERT_TRUE(own.ok()) << own.error().display();
  IoResult<fs::Metadata> own_dir = fs::metadata(dir.path());
  ASSERT_TRUE(own_dir.ok()) << own_dir.error().display();
#ifdef _WIN32
  // Wine gives a file the owner it maps the Unix owner to, the current user, when it reports one.
  if (!own->owner_trusted) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide(file.begin(), file.end());  // the temporary path is ASCII
    if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS || owner == nullptr)
      GTEST_SKIP() << "this system reports no owner for a file";
    LocalFree(descriptor);
  }
#endif
  EXPECT_TRUE(own->owner_trusted);
  EXPECT_TRUE(own_dir->owner_trusted);
  EXPECT_TRUE(fs::symlink_metadata(file)->owner_trusted);

  // Another owner, where this process may give a file away.
#ifdef _WIN32
  alignas(SID) unsigned char everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
  std::wstring wide(file.begin(), file.end());
  if (SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, everyone, nullptr, nullptr,
                            nullptr) != ERROR_SUCCESS)
    GTEST_SKIP() << "this process cannot give a file to another owner";
#else
  if (chown(file.c_str(), 12345, 12345) != 0) GTEST_SKIP() << "only root can give a file to another owner";
#endif
  IoResult<fs::Metadata> theirs = fs::metadata(file);
  ASSERT_TRUE(theirs.ok()) << theirs.error().display();
#ifdef _WIN32
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                  nullptr, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  const bool given_away = owner != nullptr && EqualSid(owner, everyone);
  LocalFree(descriptor);
  if (!given_away) GTEST_SKIP() << "this system accepted another owner for a file but kept the old one";
#endif
  EXPECT_FALSE(theirs->owner_trusted);
}

#ifdef _WIN32
// Paths of MAX_PATH characters or more, not written in the verbatim form, still name their
// file: it is read, its directory listed, its metadata taken, its canonical path found, and
// '/', `.` and `..` in such a path mean what they mean in a short one.
TEST(Fs, PathsLongerThanMaxPath) {
  TempDir dir;
  const std::string segment(60, 'd');
  std::string deep = dir.path();
  std::vector<std::wstring> made;  // verbatim, to remove them at the end
  while (deep.size() < 300) {
    deep += "\\" + segment;
    std::wstring verbatim = L"\\\\?\\" + std::wstring(deep.begin(), deep.end());  // ASCII
    ASSERT_TRUE(CreateDirectoryW(verbatim.c_str(), nullptr)) << deep << ": " << GetLastError();
    made.push_back(verbatim);
  }
  const std::string file = deep + "\\query.sql";
  const std::wstring verbatim_file = L"\\\\?\\" + std::wstring(file.begin(), file.end());
  HANDLE h = CreateFileW(verbatim_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(h, "SELECT 1", 8, &written, nullptr);
  CloseHandle(h);

  const std::string last = "\\" + segment;
  const std::string roundabout = deep.substr(0, deep.size() - last.size()) + "/./" + segment + "/../" + segment +
                                 "//query.sql";
  bool final_name_too_long = false;
  for (const std::string& path : {file, roundabout}) {
    SCOPED_TRACE(path);
    ASSERT_GT(path.size(), 260u);
    IoResult<std::string> content = fs::read_file(path);
    ASSERT_TRUE(content.ok()) << content.error().display();
    EXPECT_EQ(*content, "SELECT 1");
    IoResult<fs::Metadata> meta = fs::metadata(path);
    ASSERT_TRUE(meta.ok()) << meta.error().display();
    EXPECT_TRUE(meta->is_file());
    EXPECT_EQ(meta->size, 8u);
    EXPECT_TRUE(fs::symlink_metadata(path).ok());
    IoResult<std::string> canonical = fs::canonicalize(path);
    if (canonical.ok())
      EXPECT_EQ(*canonical, testing::canonical_path(dir.path()) + deep.substr(dir.path().size()) + "\\query.sql");
    else if (canonical.error() == IoError::os(ERROR_MORE_DATA))
      final_name_too_long = true;
    else
      ADD_FAILURE() << canonical.error().display();
  }
  IoResult<fs::DirectoryReader> reader = fs::DirectoryReader::open(deep);
  ASSERT_TRUE(reader.ok()) << reader.error().display();
  Optional<IoResult<std::string>> entry = reader->next();
  ASSERT_TRUE(entry && entry->ok());
  EXPECT_EQ(**entry, "query.sql");
  EXPECT_FALSE(reader->next());
  EXPECT_TRUE(fs::metadata(deep)->is_dir());

  EXPECT_TRUE(DeleteFileW(verbatim_file.c_str()));
  for (std::size_t i = made.size(); i > 0; --i) EXPECT_TRUE(RemoveDirectoryW(made[i - 1].c_str()));
  // Wine's GetFinalPathNameByHandleW holds at most MAX_PATH characters, whatever the buffer.
  if (final_name_too_long) GTEST_SKIP() << "this system gives no final path longer than MAX_PATH (canonicalize)";
}
#endif

#ifdef _WIN32
// A name that is not valid UTF-16 is listed as WTF-8, which is not UTF-8 (so it reads as "not
// Unicode" where the core asks, as in Rust), and the listed name opens the file.
TEST(Fs, NamesThatAreNotValidUtf16) {
  TempDir dir;
  std::wstring wide_dir(dir.path().begin(), dir.path().end());  // the temporary path is ASCII
  const std::wstring name = std::wstring(L"bad") + wchar_t(0xD800) + L".sql";
  HANDLE h = CreateFileW((wide_dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system refuses such names";
  DWORD written = 0;
  WriteFile(h, "SELECT 1", 8, &written, nullptr);
  CloseHandle(h);
  IoResult<fs::DirectoryReader> reader = fs::DirectoryReader::open(dir.path());
  ASSERT_TRUE(reader.ok());
  Optional<IoResult<std::string>> entry = reader->next();
  ASSERT_TRUE(entry && entry->ok());
  EXPECT_EQ(**entry, "bad\xED\xA0\x80.sql");
  EXPECT_FALSE(reader->next());
  EXPECT_EQ(fs::display_path(**entry), "bad\xEF\xBF\xBD.sql");
  EXPECT_EQ(*fs::read_file(dir.at(**entry)), "SELECT 1");
}
#endif

// Each as Rust 1.95 prints it with `{:?}`.
TEST(DebugStr, EscapesWhatRustEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain 'text'", "\"plain 'text'\""},
      {"\"\\\t\r\n", "\"\\\"\\\\\\t\\r\\n\""},
      {std::string_view("\0\x1f\x7f", 3), "\"\\0\\u{1f}\\u{7f}\""},
      {"\u0085 \u00a0 \u00ad", "\"\\u{85} \\u{a0} \\u{ad}\""},           // C1 control, Zs, Cf
      {"a\u200bb \ufeff \u2028 \u3000", "\"a\\u{200b}b \\u{feff} \\u{2028} \\u{3000}\""},
      {"e\u0301 \u200d \ufe0f \U000e0100", "\"e\\u{301} \\u{200d} \\u{fe0f} \\u{e0100}\""},  // Grapheme_Extend
      {"\ue000 \U0010ffff \u0378", "\"\\u{e000} \\u{10ffff} \\u{378}\""},      // private use, unassigned
      {"\u00e9\U0001f600\ud55c\u1160", "\"\u00e9\U0001f600\ud55c\u1160\""},        // printable as is
      {"\xff", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(debug_str(text), expected) << expected;
}

TEST(IoErrorText, DisplayAndDebugForms) {
  EXPECT_EQ(IoError::invalid_utf8().display(), "stream did not contain valid UTF-8");
  EXPECT_EQ(IoError::invalid_utf8().debug(),
            "Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }");
#ifdef _WIN32
  // The system's message table, as Rust shows it (Wine's words differ from Windows' own).
  for (int code : {2, 3, 5}) {
    const std::string text = os_error_description(code);
    EXPECT_FALSE(text.empty() || text.starts_with("OS Error") || text.ends_with("\n")) << text;
    EXPECT_EQ(IoError::os(code).display(), text + " (os error " + std::to_string(code) + ")");
  }
  EXPECT_EQ(IoError::os(2).debug(), "Os { code: 2, kind: NotFound, message: " + debug_str(os_error_description(2)) + " }");
  EXPECT_EQ(IoError::os(3).debug(), "Os { code: 3, kind: NotFound, message: " + debug_str(os_error_description(3)) + " }");
  EXPECT_EQ(IoError::os(5).debug(),
            "Os { code: 5, kind: PermissionDenied, message: " + debug_str(os_error_description(5)) + " }");
  EXPECT_EQ(IoError::nul_in_path().display(), "strings passed to WinAPI cannot contain NULs");
  EXPECT_TRUE(IoError::os(3).is_not_found());
#else
  EXPECT_EQ(IoError::os(ENOENT).display(), "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::os(EACCES).display(), "Permission denied (os error 13)");
  EXPECT_EQ(IoError::nul_in_path().display(), "file name contained an unexpected NUL byte");
  EXPECT_EQ(IoError::nul_in_path().debug(),
            "Error { kind: InvalidInput, message: \"file name contained an unexpected NUL byte\" }");
  EXPECT_EQ(IoError::os(ENOENT).debug(), "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
  EXPECT_EQ(IoError::os(EPERM).debug(), "Os { code: 1, kind: PermissionDenied, message: \"Operation not permitted\" }");
#endif
  EXPECT_TRUE(IoError::os(kNotFound).is_not_found());
  EXPECT_FALSE(IoError::invalid_utf8().is_not_found());
  std::string unknown = IoError::os(9999).display();
  EXPECT_TRUE(unknown.ends_with(" (os error 9999)")) << unknown;
  EXPECT_NE(unknown, " (os error 9999)");
}

}  // namespace
}  // namespace kelp
