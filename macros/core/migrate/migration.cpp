// migrate/migration.cpp - building a migration record.
#include "migrate/migration.h"

#include <utility>

namespace kelp {

Migration Migration::create(std::int64_t version, std::string description, MigrationType migration_type,
                            std::string sql, bool no_tx) {
  Migration m;
  m.version = version;
  m.description = std::move(description);
  m.migration_type = migration_type;
  m.checksum = sha384(sql);
  m.sql = std::move(sql);
  m.no_tx = no_tx;
  return m;
}

}  // namespace kelp
