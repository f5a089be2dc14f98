// migrate/migration.h - one migration step read from disk: version, description, type,
// SQL text, no-transaction flag and the SHA-384 checksum of the SQL.
#ifndef KELP_MIGRATE_MIGRATION_H
#define KELP_MIGRATE_MIGRATION_H

#include <cstdint>
#include <string>

#include "migrate/migration_type.h"
#include "base/sha2.h"

namespace kelp {

struct Migration {
  std::int64_t version = 0;
  std::string description;
  MigrationType migration_type = MigrationType::Simple;
  std::string sql;
  bool no_tx = false;
  Sha384Digest checksum{};  // SHA-384 of the bytes of `sql`

  // The constructor of the record (`new`): takes the texts and computes the checksum.
  static Migration create(std::int64_t version, std::string description, MigrationType migration_type,
                          std::string sql, bool no_tx);
};

}  // namespace kelp

#endif
