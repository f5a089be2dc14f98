// File-system services and I/O error texts: UTF-8 checks of whole-file reads (including the
// ASCII fast path), bounded reads, paths holding a NUL, metadata, canonical paths, joining, and
// the error display/debug forms.
#include "sys/fs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "unicode/debug_str.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::TempDir;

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
  EXPECT_EQ(missing.error(), IoError::os(ENOENT));
  IoResult<std::string> directory = fs::read_text_file(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(), IoError::os(EISDIR));
}

TEST(Fs, ReadingAFifoWithoutWriterDoesNotBlock) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.at("pipe").c_str(), 0644), 0);
  IoResult<std::string> r = fs::read_file(dir.at("pipe"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "");
}

TEST(Fs, ReadingADeviceEndsAtItsEndOrAtTheBound) {
  IoResult<std::string> empty = fs::read_file("/dev/null");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
  IoResult<std::string> endless = fs::read_file("/dev/zero");
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), IoError::os(EFBIG));
  // A partial read keeps what came before the bound.
  IoResult<fs::PartialRead> partial = fs::read_file_partial("/dev/zero");
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->bytes.size(), fs::kMaxUnsizedRead);
  EXPECT_EQ(partial->error, IoError::os(EFBIG));
}

TEST(Fs, RegularFileReportingSizeZeroIsBoundedToo) {
  // About 256 GB of page table entries behind a regular file of size 0, also through a link.
  if (!fs::metadata("/proc/self/pagemap").ok()) GTEST_SKIP() << "no /proc/self/pagemap on this system";
  ASSERT_EQ(fs::metadata("/proc/self/pagemap")->size, 0u);
  TempDir dir;
  dir.symlink("/proc/self/pagemap", "migration.sql");
  for (const std::string& path : {std::string("/proc/self/pagemap"), dir.at("migration.sql")}) {
    IoResult<std::string> r = fs::read_file(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), IoError::os(EFBIG)) << path;
  }
}

TEST(Fs, PartialReadSeparatesOpeningFromReading) {
  TempDir dir;
  // A directory opens, then fails to read: a read error after no bytes.
  IoResult<fs::PartialRead> directory = fs::read_file_partial(dir.path());
  ASSERT_TRUE(directory.ok());
  EXPECT_EQ(directory->bytes, "");
  EXPECT_EQ(directory->error, IoError::os(EISDIR));
  EXPECT_EQ(fs::read_file_partial(dir.at("missing")).error(), IoError::os(ENOENT));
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
  ASSERT_EQ(symlink(file.c_str(), dir.at("link").c_str()), 0);
  ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0755), 0);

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
  EXPECT_TRUE(fs::symlink_metadata(dir.at("a.sql"))->is_file());
  EXPECT_TRUE(fs::metadata(dir.at("sub"))->is_dir());
  EXPECT_EQ(fs::metadata(dir.at("nope")).error(), IoError::os(ENOENT));

  IoResult<std::string> canonical_dir = fs::canonicalize(dir.path());
  ASSERT_TRUE(canonical_dir.ok());
  EXPECT_EQ(*fs::canonicalize(dir.at("sub/../link")), *canonical_dir + "/a.sql");
  EXPECT_EQ(fs::canonicalize(dir.at("nope")).error(), IoError::os(ENOENT));

  EXPECT_EQ(fs::join_path("/a", "b"), "/a/b");
  EXPECT_EQ(fs::join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(fs::join_path("", "b"), "b");
  EXPECT_EQ(fs::join_path("/a", "/b"), "/b");
  EXPECT_EQ(fs::display_path("/caf\xff/x"), "/caf\xEF\xBF\xBD/x");
}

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
  EXPECT_EQ(IoError::os(ENOENT).display(), "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::os(EACCES).display(), "Permission denied (os error 13)");
  EXPECT_EQ(IoError::invalid_utf8().display(), "stream did not contain valid UTF-8");
  EXPECT_EQ(IoError::nul_in_path().display(), "file name contained an unexpected NUL byte");
  EXPECT_EQ(IoError::nul_in_path().debug(),
            "Error { kind: InvalidInput, message: \"file name contained an unexpected NUL byte\" }");
  EXPECT_EQ(IoError::os(ENOENT).debug(), "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
  EXPECT_EQ(IoError::os(EPERM).debug(), "Os { code: 1, kind: PermissionDenied, message: \"Operation not permitted\" }");
  EXPECT_EQ(IoError::invalid_utf8().debug(),
            "Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }");
  std::string unknown = IoError::os(9999).display();
  EXPECT_TRUE(unknown.ends_with(" (os error 9999)")) << unknown;
  EXPECT_NE(unknown, " (os error 9999)");
}

}  // namespace
}  // namespace kelp
