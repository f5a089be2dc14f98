// migrate/migration_type.cpp - migration type from file name, and its suffix.
#include "migrate/migration_type.h"

namespace kelp {

MigrationType MigrationType::from_filename(std::string_view name) {
  if (name.ends_with(".up.sql")) return ReversibleUp;
  if (name.ends_with(".down.sql")) return ReversibleDown;
  return Simple;
}

std::string_view MigrationType::suffix() const {
  switch (kind_) {
    case ReversibleUp: return ".up.sql";
    case ReversibleDown: return ".down.sql";
    case Simple: break;
  }
  return ".sql";
}

std::string_view MigrationType::name() const {
  switch (kind_) {
    case ReversibleUp: return "ReversibleUp";
    case ReversibleDown: return "ReversibleDown";
    case Simple: break;
  }
  return "Simple";
}

}  // namespace kelp
