// sqlite_describe DATABASE SQL... - prints the describe record of each SQL text on the database
// file, one JSON line each, as the SQLite driver of the query macros makes it online; the tests
// write offline query data with it. Exit status 1 on the first text that does not describe.
#include <cstdio>
#include <string>

#include "drivers/common/describe.h"
#include "drivers/sqlite/connection.h"
#include "drivers/sqlite/statement.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sqlite_describe DATABASE SQL...\n");
    return 2;
  }
  kelp::Result<sqlite3*> db = kelp::drivers::sqlite::read_only_connection(argv[1]);
  if (!db) {
    std::fprintf(stderr, "sqlite_describe: %s\n", db.error().message.c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    kelp::Result<kelp::drivers::Describe> d = kelp::drivers::sqlite::describe_statement(*db, argv[i]);
    if (!d) {
      std::fprintf(stderr, "sqlite_describe: %s: %s\n", argv[i], d.error().message.c_str());
      return 1;
    }
    std::string line = kelp::drivers::describe_to_json(*d) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
