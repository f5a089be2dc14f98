// drivers/sqlite/explain.h - a narrow reading of a statement's bytecode (its EXPLAIN listing):
// may a result column be NULL although it comes straight from a NOT NULL column? The bytecode is
// not a stable interface, so the reading only ever says "cannot be NULL" for shapes it knows, and
// the unit tests pin it against the linked SQLite.
#ifndef KELP_DRIVERS_SQLITE_EXPLAIN_H
#define KELP_DRIVERS_SQLITE_EXPLAIN_H

#include <cstdint>
#include <string>

#include "base/vec.h"

namespace kelp::drivers::sqlite {

// One instruction of the listing.
struct Instruction {
  std::string opcode;
  std::int64_t p1 = 0, p2 = 0, p3 = 0;
  std::string p4;
};

struct ColumnFlow {
  // The value may be NULL whatever its origin says: an outer join's NULL row on a cursor it is
  // read from, a NULL written into a register it passes through, several result rows, or a
  // path the reading does not follow.
  bool may_be_null = true;
  // The value is a `count(...)` aggregate, which is never NULL.
  bool is_count = false;
};

// What the program shows of result column `column` (0-based).
ColumnFlow column_flow(const Vec<Instruction>& program, std::size_t column);

}  // namespace kelp::drivers::sqlite

#endif
