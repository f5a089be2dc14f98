// Migration directory scan: file-name grammar, skipped entries, symbolic links, the
// no-transaction marker, checksums, ordering and every failure message.
#include "migrate/source.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>
#include <string>
#include <vector>

#include "sys/fs.h"
#include "unicode/debug_str.h"
#include "base/sha2.h"
#include "support/os_codes.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::TempDir;

std::string version_prefix_message(const std::string& debug_name) {
  return "error parsing migration filename " + debug_name + "; expected integer version prefix (e.g. `01_foo.sql`)";
}

TEST(MigrateSource, EmptyDirectoryYieldsNoMigrations) {
  TempDir dir;
  ResolveResult r = resolve_blocking(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(r.value().empty());
}

struct NameCase {
  std::string file_name;
  std::int64_t version;
  std::string description;
  MigrationType type;
};

TEST(MigrateSource, FileNamesGiveVersionDescriptionAndType) {
  std::vector<NameCase> cases = {
      {"0001_init.sql", 1, "init", MigrationType::Simple},
      {"7_create_users_table.up.sql", 7, "create users table", MigrationType::ReversibleUp},
      {"7_create_users_table.down.sql", 7, "create users table", MigrationType::ReversibleDown},
      {"-5_negative.sql", -5, "negative", MigrationType::Simple},
      {"+5_plus.sql", 5, "plus", MigrationType::Simple},
      {"1_x.sql.sql", 1, "x", MigrationType::Simple},
      {"1_x.up.sql.up.sql", 1, "x", MigrationType::ReversibleUp},
      {"1_x.sql.up.sql", 1, "x.sql", MigrationType::ReversibleUp},
      {"1_.sql", 1, "", MigrationType::Simple},
      {"1_.down.sql", 1, "", MigrationType::ReversibleDown},
      {"1_a_b.up.sql", 1, "a b", MigrationType::ReversibleUp},
      {"1_000_x.sql", 1, "000 x", MigrationType::Simple},
      {"1_ Mixed Case  .sql", 1, " Mixed Case  ", MigrationType::Simple},
      {"9223372036854775807_max.sql", INT64_MAX, "max", MigrationType::Simple},
      {"-9223372036854775808_min.sql", INT64_MIN, "min", MigrationType::Simple},
      {"-0_zero.sql", 0, "zero", MigrationType::Simple},
      {"1_caf\xc3\xa9.sql", 1, "caf\xc3\xa9", MigrationType::Simple},
  };
#ifndef _WIN32
  cases.push_back({"1_\xff.sql", 1, "\xEF\xBF\xBD", MigrationType::Simple});  // a name that is not UTF-8
#endif
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.file_name);
    TempDir dir;
    std::string path = dir.write(c.file_name, "SELECT 1;\n");
    ResolveResult r = resolve_blocking(dir.path());
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r.value().size(), 1u);
    const ResolvedMigration& m = r.value()[0];
    EXPECT_EQ(m.migration.version, c.version);
    EXPECT_EQ(m.migration.description, c.description);
    EXPECT_EQ(m.migration.migration_type, c.type);
    EXPECT_EQ(m.migration.sql, "SELECT 1;\n");
    EXPECT_EQ(m.path, path);
  }
}

TEST(MigrateSource, BadVersionPrefixFailsWithTheQuotedName) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"v1_init.sql", "\"v1_init.sql\""},
      {"_init.sql", "\"_init.sql\""},
      {"bad_name.sql", "\"bad_name.sql\""},
      {"99999999999999999999_big.sql", "\"99999999999999999999_big.sql\""},
      {"9223372036854775808_over.sql", "\"9223372036854775808_over.sql\""},
      {"-9223372036854775809_under.sql", "\"-9223372036854775809_under.sql\""},
      {"+_x.sql", "\"+_x.sql\""},
      {"-_x.sql", "\"-_x.sql\""},
      {"+-1_x.sql", "\"+-1_x.sql\""},
      {" 1_x.sql", "\" 1_x.sql\""},
      {"1 _x.sql", "\"1 _x.sql\""},
      {"0x1_x.sql", "\"0x1_x.sql\""},
      {"\xd9\xa1_arabic_digit.sql", "\"\xd9\xa1_arabic_digit.sql\""},
  };
#ifndef _WIN32
  // Names Windows refuses (quotes, backslashes, control characters) or that are not UTF-8.
  cases.push_back({"a\"b\\c\nd\te\rf\x01g\x7f'h_x.sql", "\"a\\\"b\\\\c\\nd\\te\\rf\\u{1}g\\u{7f}'h_x.sql\""});
  cases.push_back({"\xff_x.sql", "\"\xEF\xBF\xBD_x.sql\""});
#endif
  for (const auto& [file_name, debug_name] : cases) {
    SCOPED_TRACE(file_name);
    TempDir dir;
    dir.write("1_fine.sql", "SELECT 1;");
    dir.write(file_name, "SELECT 2;");
    ResolveResult r = resolve_blocking(dir.path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, version_prefix_message(debug_name));
    EXPECT_EQ(r.error().cause(), nullptr);
  }
}

TEST(MigrateSource, NonMigrationEntriesAreSkippedSilently) {
  TempDir dir;
  dir.write("README.md", "notes");
  dir.write("init.sql", "x");
  dir.write("1_notes.txt", "x");
  dir.write("1_init.SQL", "x");
  dir.write("1_sql", "x");
  dir.write("bad.name.sql", "x");
  dir.mkdir("2_more.sql");
#ifndef _WIN32
  dir.symlink("2_more.sql", "3_dir_link.sql");
  ASSERT_EQ(mkfifo(dir.at("4_fifo.sql").c_str(), 0644), 0);
#endif
  dir.write("5_real.sql", "SELECT 5;");
  ResolveResult r = resolve_blocking(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r.value().size(), 1u);
  EXPECT_EQ(r.value()[0].migration.description, "real");
}

TEST(MigrateSource, SymbolicLinkToAFileIsReadThroughTheLinkPath) {
  KELP_POSIX_ONLY("symbolic links");
#ifndef _WIN32
  TempDir outside;
  outside.write("target.sql", "-- no-transaction\nVACUUM;");
  TempDir dir;
  std::string link = dir.symlink(outside.at("target.sql"), "3_linked.sql");
  ResolveResult r = resolve_blocking(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r.value().size(), 1u);
  EXPECT_EQ(r.value()[0].path, link);
  EXPECT_EQ(r.value()[0].migration.sql, "-- no-transaction\nVACUUM;");
  EXPECT_TRUE(r.value()[0].migration.no_tx);
#endif
}

TEST(MigrateSource, DanglingSymbolicLinkFailsWhateverItsName) {
  KELP_POSIX_ONLY("symbolic links");
#ifndef _WIN32
  for (const char* name : {"1_gone.sql", "README"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    dir.write("1_ok.sql", "SELECT 1;");
    std::string link = dir.symlink(dir.at("missing"), name);
    ResolveResult r = resolve_blocking(dir.path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "error getting metadata of migration path " + link);
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(*r.error().cause(), IoError::os(ENOENT));
    EXPECT_EQ(r.error().debug(), "ResolveError { message: \"error getting metadata of migration path " + link +
                                     "\", source: Some(Os { code: 2, kind: NotFound, message: \"No such file or "
                                     "directory\" }) }");
  }
#endif
}

TEST(MigrateSource, NoTransactionMarkerOnlyAtTheVeryStart) {
  const std::pair<std::string, bool> cases[] = {
      {"-- no-transaction\nCREATE INDEX CONCURRENTLY i ON t (c);", true},
      {"-- no-transaction", true},
      {"-- no-transactional work follows", true},
      {"\n-- no-transaction\n", false},
      {" -- no-transaction\n", false},
      {"\xEF\xBB\xBF-- no-transaction\n", false},
      {"-- NO-TRANSACTION\n", false},
      {"-- no-transact", false},
      {"", false},
  };
  for (const auto& [content, no_tx] : cases) {
    SCOPED_TRACE(content);
    TempDir dir;
    dir.write("1_m.sql", content);
    ResolveResult r = resolve_blocking(dir.path());
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r.value().size(), 1u);
    EXPECT_EQ(r.value()[0].migration.no_tx, no_tx);
    EXPECT_EQ(r.value()[0].migration.sql, content);
  }
}

TEST(MigrateSource, ChecksumIsSha384OfTheExactBytes) {
  TempDir dir;
  const std::string lf = "CREATE TABLE t (id INT);\nINSERT INTO t VALUES (1);\n";
  const std::string crlf = "CREATE TABLE t (id INT);\r\nINSERT INTO t VALUES (1);\r\n";
  const std::string one_byte_changed = "CREATE TABLE t (id INT);\nINSERT INTO t VALUES (2);\n";
  const std::string with_bom = "\xEF\xBB\xBF" + lf;
  dir.write("1_lf.sql", lf);
  dir.write("2_crlf.sql", crlf);
  dir.write("3_changed.sql", one_byte_changed);
  dir.write("4_bom.sql", with_bom);
  ResolveResult r = resolve_blocking(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r.value().size(), 4u);
  const std::string contents[] = {lf, crlf, one_byte_changed, with_bom};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.value()[i].migration.sql, contents[i]);
    EXPECT_EQ(r.value()[i].migration.checksum, sha384(contents[i]));
  }
  EXPECT_NE(r.value()[0].migration.checksum, r.value()[1].migration.checksum);
  EXPECT_NE(r.value()[0].migration.checksum, r.value()[2].migration.checksum);
  EXPECT_EQ(hex_lower(Migration::create(1, "d", MigrationType::Simple, "abc", false).checksum),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
}

TEST(MigrateSource, SortedByVersionWithEqualVersionsInListingOrder) {
  TempDir dir;
  for (const char* name : {"3_c.sql", "10_j.sql", "1_a.sql", "2_b.up.sql", "2_b.down.sql", "2_again.sql", "-1_neg.sql",
                           "02_zero_padded.sql"})
    dir.write(name, name);

  // The order in which the listing returns the version-2 files.
  std::vector<std::string> listed_twos;
  IoResult<fs::DirectoryReader> listing = fs::DirectoryReader::open(dir.path());
  ASSERT_TRUE(listing.ok());
  while (auto entry = listing->next()) {
    ASSERT_TRUE(entry->ok());
    const std::string& n = entry->value();
    if (n.starts_with("2_") || n.starts_with("02_")) listed_twos.push_back(n);
  }

  ResolveResult r = resolve_blocking(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().message;
  std::vector<std::int64_t> versions;
  std::vector<std::string> twos;
  for (const ResolvedMigration& m : r.value()) {
    versions.push_back(m.migration.version);
    if (m.migration.version == 2) twos.push_back(m.migration.sql);
  }
  EXPECT_EQ(versions, (std::vector<std::int64_t>{-1, 1, 2, 2, 2, 2, 3, 10}));
  EXPECT_EQ(twos, listed_twos);
}

TEST(MigrateSource, InvalidUtf8ContentFails) {
  TempDir dir;
  std::string path = dir.write("1_bad.sql", "SELECT '\xff';");
  ResolveResult r = resolve_blocking(dir.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "error reading contents of migration " + path + ": stream did not contain valid UTF-8");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->kind(), IoError::Kind::InvalidUtf8);
  EXPECT_EQ(r.error().debug(), "ResolveError { message: " +
                                   debug_str("error reading contents of migration " + path +
                                             ": stream did not contain valid UTF-8") +
                                   ", source: Some(Error { kind: InvalidData, "
                                   "message: \"stream did not contain valid UTF-8\" }) }");
}

TEST(MigrateSource, UnreadableFileFailsWithTheOsError) {
  KELP_POSIX_ONLY("permission bits");
#ifndef _WIN32
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not apply to root";
  TempDir dir;
  std::string path = dir.write("1_secret.sql", "SELECT 1;");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ResolveResult r = resolve_blocking(dir.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "error reading contents of migration " + path + ": Permission denied (os error 13)");
  EXPECT_EQ(*r.error().cause(), IoError::os(EACCES));
#endif
}

TEST(MigrateSource, UnlistableDirectoryFails) {
  TempDir dir;
  std::string file = dir.write("plain_file", "");
#ifdef _WIN32
  // The listing pattern <missing>\* names a directory that is not there; a name that is not
  // UTF-8 cannot be written in UTF-16.
  const std::pair<std::string, std::string> cases[] = {
      {dir.at("missing"), dir.at("missing") + ": " + testing::os_text(testing::kPathNotFound)},
      {dir.at("caf\xff"), dir.at("caf\xEF\xBF\xBD") + ": " + testing::os_text(123)},  // ERROR_INVALID_NAME
  };
#else
  const std::pair<std::string, std::string> cases[] = {
      {dir.at("missing"), dir.at("missing") + ": No such file or directory (os error 2)"},
      {file, file + ": Not a directory (os error 20)"},
      {dir.at("caf\xff"), dir.at("caf\xEF\xBF\xBD") + ": No such file or directory (os error 2)"},
  };
#endif
  for (const auto& [path, tail] : cases) {
    ResolveResult r = resolve_blocking(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "error reading migration directory " + tail);
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->kind(), IoError::Kind::Os);
  }
#ifndef _WIN32
  ResolveResult r = resolve_blocking(file);
  EXPECT_EQ(r.error().debug(), "ResolveError { message: \"error reading migration directory " + file +
                                   ": Not a directory (os error 20)\", source: Some(Os { code: 20, kind: "
                                   "NotADirectory, message: \"Not a directory\" }) }");
#else
  // What listing a file gives depends on the system (the name is invalid, or not a directory).
  EXPECT_FALSE(resolve_blocking(file).ok());
#endif
}

TEST(MigrateSource, EntryPathJoinsTheDirectoryAsGiven) {
  TempDir dir;
  dir.mkdir("sub");
  dir.write("sub/1_a.sql", "x");
  for (const std::string& given : {dir.path() + "/sub/", dir.path() + "/./sub"}) {
    ResolveResult r = resolve_blocking(given);
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r.value().size(), 1u);
    EXPECT_EQ(r.value()[0].path, given.back() == '/' ? given + "1_a.sql" : given + testing::kSep + "1_a.sql");
  }
}

TEST(MigrateSource, MigrationTypeSuffixes) {
  EXPECT_EQ(MigrationType(MigrationType::Simple).suffix(), ".sql");
  EXPECT_EQ(MigrationType(MigrationType::ReversibleUp).suffix(), ".up.sql");
  EXPECT_EQ(MigrationType(MigrationType::ReversibleDown).suffix(), ".down.sql");
  EXPECT_EQ(MigrationType::from_filename("a.up.sql"), MigrationType::ReversibleUp);
  EXPECT_EQ(MigrationType::from_filename("a.down.sql"), MigrationType::ReversibleDown);
  EXPECT_EQ(MigrationType::from_filename("a.sql"), MigrationType::Simple);
  EXPECT_EQ(MigrationType::from_filename("a.UP.sql"), MigrationType::Simple);
}

}  // namespace
}  // namespace kelp
