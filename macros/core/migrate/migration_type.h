// migrate/migration_type.h - the kind of a migration file (simple, reversible up or down)
// and the file-name suffix that marks it.
#ifndef KELP_MIGRATE_MIGRATION_TYPE_H
#define KELP_MIGRATE_MIGRATION_TYPE_H

#include <cstdint>
#include <string_view>

namespace kelp {

class MigrationType {
 public:
  enum Kind : std::uint8_t { Simple, ReversibleUp, ReversibleDown };

  constexpr MigrationType(Kind kind) : kind_(kind) {}  // NOLINT: implicit by design

  // The type of a file name part (the text after the first underscore, already known to end
  // in ".sql"): ".up.sql" -> ReversibleUp, ".down.sql" -> ReversibleDown, else Simple.
  static MigrationType from_filename(std::string_view name);

  // ".sql", ".up.sql" or ".down.sql".
  [[nodiscard]] std::string_view suffix() const;
  // "Simple", "ReversibleUp" or "ReversibleDown": the variant name.
  [[nodiscard]] std::string_view name() const;
  [[nodiscard]] constexpr Kind kind() const { return kind_; }

  friend constexpr bool operator==(MigrationType a, MigrationType b) { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
};

}  // namespace kelp

#endif
