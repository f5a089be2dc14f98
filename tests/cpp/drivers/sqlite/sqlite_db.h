// A SQLite database file made for a test from a schema script, written through a connection
// of its own that is closed before the driver reads the file.
#ifndef KELP_TESTS_DRIVERS_SQLITE_DB_H
#define KELP_TESTS_DRIVERS_SQLITE_DB_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace kelp::testing {

inline void run_sql(const std::string& path, const std::string& script) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
  char* error = nullptr;
  int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << script;
  sqlite3_free(error);
  sqlite3_close(db);
}

}  // namespace kelp::testing

#endif
