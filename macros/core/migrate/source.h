// migrate/source.h - scanning a migrations directory into migrations sorted by version,
// each with the path of its file; ResolveError is the scan's failure.
#ifndef KELP_MIGRATE_SOURCE_H
#define KELP_MIGRATE_SOURCE_H

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "migrate/migration.h"
#include "support/io_error.h"

namespace kelp {

struct ResolveError {
  std::string message;
  std::optional<IoError> source;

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

class [[nodiscard]] ResolveResult {
 public:
  ResolveResult(std::vector<ResolvedMigration> value) : v_(std::in_place_index<0>, std::move(value)) {}
  ResolveResult(ResolveError error) : v_(std::in_place_index<1>, std::move(error)) {}

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  std::vector<ResolvedMigration>& value() & { return std::get<0>(v_); }
  const std::vector<ResolvedMigration>& value() const& { return std::get<0>(v_); }
  std::vector<ResolvedMigration>&& value() && { return std::get<0>(std::move(v_)); }
  const ResolveError& error() const& { return std::get<1>(v_); }
  ResolveError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<std::vector<ResolvedMigration>, ResolveError> v_;
};

// Reads every migration file of `dir` (files named <version>_<description>.sql, .up.sql or
// .down.sql); other entries are skipped. Sorted by version, equal versions in listing order.
// The first failure ends the scan.
ResolveResult resolve_blocking(const std::string& dir);

}  // namespace kelp

#endif
