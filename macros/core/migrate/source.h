// migrate/source.h - scanning a migrations directory into migrations sorted by version,
// each with the path of its file; ResolveError is the scan's failure.
#ifndef KELP_MIGRATE_SOURCE_H
#define KELP_MIGRATE_SOURCE_H

#include <string>
#include <utility>

#include "sys/io_error.h"
#include "base/optional.h"
#include "base/vec.h"
#include "migrate/migration.h"

namespace kelp {

struct ResolveError {
  std::string message;
  Optional<IoError> source;

  // The underlying I/O error, or null when there is none.
  [[nodiscard]] const IoError* cause() const { return source ? &*source : nullptr; }
  // The message and nothing else.
  [[nodiscard]] const std::string& display() const { return message; }
  // ResolveError { message: "...", source: Some(Os { ... }) } (or `source: None`).
  [[nodiscard]] std::string debug() const;
};

// One scanned migration and the path of its file (the directory joined with the file name).
struct ResolvedMigration {
  Migration migration;
  std::string path;
};

// The scanned migrations, or the scan's error.
using ResolveResult = Result<Vec<ResolvedMigration>, ResolveError>;

// Reads every migration file of `dir` (files named <version>_<description>.sql, .up.sql or
// .down.sql); other entries are skipped. Sorted by version, equal versions in listing order.
// The first failure ends the scan.
ResolveResult resolve_blocking(const std::string& dir);

}  // namespace kelp

#endif
