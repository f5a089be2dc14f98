// File-system services and I/O error texts: UTF-8 checks of whole-file reads (including the
// ASCII fast path), metadata, canonical paths, joining, and the error display/debug forms.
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
}

TEST(Fs, MetadataCanonicalizeAndJoin) {
  TempDir dir;
  std::string file = dir.write("a.sql", "12345");
  ASSERT_EQ(symlink(file.c_str(), dir.at("link").c_str()), 0);
  ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0755), 0);

  IoResult<fs::Metadata> meta = fs::metadata(dir.at("link"));
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->is_file());
  EXPECT_EQ(meta->size, 5u);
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
