// drivers/sqlite/explain.cpp - following a result register back to the instructions that fill it.
#include "drivers/sqlite/explain.h"

#include <string_view>

namespace kelp::drivers::sqlite {
namespace explain_detail {

// More registers than this on one column's path is not a shape the reading knows.
constexpr std::size_t kMaxRegisters = 256;

bool contains(const Vec<std::int64_t>& set, std::int64_t v) {
  for (std::int64_t x : set)
    if (x == v) return true;
  return false;
}

void add(Vec<std::int64_t>& set, std::int64_t v) {
  if (!contains(set, v)) set.push_back(v);
}

bool is(const Instruction& op, std::string_view name) { return op.opcode == name; }

// The instruction that opened `cursor`; null when none did, or several of different kinds (a
// cursor opened again on the same b-tree, as a RIGHT JOIN's second loop does, is one kind).
const Instruction* opener(const Vec<Instruction>& program, std::int64_t cursor) {
  const Instruction* found = nullptr;
  for (const Instruction& op : program) {
    bool opens = is(op, "OpenRead") || is(op, "OpenWrite") || is(op, "ReopenIdx") || is(op, "OpenPseudo") ||
                 is(op, "OpenEphemeral") || is(op, "OpenAutoindex") || is(op, "SorterOpen") || is(op, "OpenDup");
    if (opens && op.p1 == cursor) {
      if (found != nullptr && (found->opcode != op.opcode || found->p2 != op.p2 || found->p3 != op.p3)) return nullptr;
      found = &op;
    }
  }
  return found;
}

// The single instruction `name` with `p1 == cursor`, or null when there is none or several.
const Instruction* single(const Vec<Instruction>& program, std::string_view name, std::int64_t cursor) {
  const Instruction* found = nullptr;
  for (const Instruction& op : program) {
    if (is(op, name) && op.p1 == cursor) {
      if (found != nullptr) return nullptr;
      found = &op;
    }
  }
  return found;
}

// The single MakeRecord writing `reg`; null otherwise.
const Instruction* record_maker(const Vec<Instruction>& program, std::int64_t reg) {
  const Instruction* found = nullptr;
  for (const Instruction& op : program) {
    if (is(op, "MakeRecord") && op.p3 == reg) {
      if (found != nullptr) return nullptr;
      found = &op;
    }
  }
  return found;
}

// The register whose value is field `field` of the records stored into the ephemeral or sorter
// cursor `cursor` by one insert of one record; -1 when the program stores them otherwise.
std::int64_t stored_field(const Vec<Instruction>& program, std::int64_t cursor, std::int64_t field) {
  const Instruction* insert = nullptr;
  int inserts = 0;
  for (const Instruction& op : program) {
    if ((is(op, "Insert") || is(op, "IdxInsert") || is(op, "SorterInsert")) && op.p1 == cursor) {
      insert = &op;
      ++inserts;
    }
  }
  if (inserts != 1) return -1;
  const Instruction* maker = record_maker(program, insert->p2);
  if (maker == nullptr || field < 0 || field >= maker->p2) return -1;
  return maker->p1 + field;
}

struct Flow {
  Vec<std::int64_t> registers;     // every register the value passes through
  Vec<std::int64_t> cursors;       // every cursor it is read from
  Vec<std::int64_t> count_registers;
  bool read_from_table = false;    // some path ends in a table or index read (or a new rowid)
  bool unknown = false;            // some path the reading does not follow
};

// Where the value of `reg` comes from, one instruction at a time.
void follow(const Vec<Instruction>& program, std::int64_t reg, Flow& flow) {
  for (const Instruction& op : program) {
    if (is(op, "Copy")) {
      if (reg >= op.p2 && reg <= op.p2 + op.p3) add(flow.registers, op.p1 + (reg - op.p2));
    } else if (is(op, "Move")) {
      if (reg >= op.p2 && reg < op.p2 + op.p3) add(flow.registers, op.p1 + (reg - op.p2));
    } else if (is(op, "SCopy") || is(op, "IntCopy")) {
      if (op.p2 == reg) add(flow.registers, op.p1);
    } else if (is(op, "AggFinal")) {
      if (op.p1 == reg && op.p4.rfind("count(", 0) == 0) add(flow.count_registers, reg);
    } else if (is(op, "AggValue")) {
      if (op.p3 == reg && op.p4.rfind("count(", 0) == 0) add(flow.count_registers, reg);
    } else if (is(op, "Count")) {
      // `count(*)` of a whole table, read from its b-tree.
      if (op.p2 == reg) add(flow.count_registers, reg);
    } else if (is(op, "NewRowid")) {
      if (op.p2 == reg) flow.read_from_table = true;
    } else if (is(op, "Column") || is(op, "Rowid") || is(op, "IdxRowid")) {
      bool rowid = !is(op, "Column");
      bool writes = rowid ? op.p2 == reg : op.p3 == reg;
      if (!writes) continue;
      add(flow.cursors, op.p1);
      const Instruction* open = opener(program, op.p1);
      if (open == nullptr) {
        flow.unknown = true;
      } else if (is(*open, "OpenRead") || is(*open, "OpenWrite") || is(*open, "ReopenIdx")) {
        flow.read_from_table = true;
      } else if (rowid) {
        flow.unknown = true;
      } else if (is(*open, "OpenPseudo")) {
        // A sorter's output: the pseudo cursor reads the record SorterData copies out of it.
        const Instruction* data = nullptr;
        int copies = 0;
        for (const Instruction& d : program)
          if (is(d, "SorterData") && d.p2 == open->p2) {
            data = &d;
            ++copies;
          }
        if (copies != 1) data = nullptr;
        std::int64_t source = data != nullptr ? stored_field(program, data->p1, op.p2) : -1;
        if (data != nullptr) add(flow.cursors, data->p1);
        if (source < 0) flow.unknown = true;
        else add(flow.registers, source);
      } else if (is(*open, "OpenEphemeral") || is(*open, "OpenAutoindex") || is(*open, "SorterOpen")) {
        std::int64_t source = stored_field(program, op.p1, op.p2);
        if (source < 0) flow.unknown = true;
        else add(flow.registers, source);
      } else {
        flow.unknown = true;
      }
    }
  }
}

// Whether an instruction may write NULL into `reg`: Null and BeginSubrtn (P2, or P2 to P3),
// SoftNull (P1), IfNullRow (P3: NULL when its cursor is on a NULL row), ZeroOrNull (P2).
bool written_null(const Vec<Instruction>& program, std::int64_t reg) {
  for (const Instruction& op : program) {
    if (is(op, "Null") || is(op, "BeginSubrtn")) {
      std::int64_t last = op.p3 > op.p2 ? op.p3 : op.p2;
      if (reg >= op.p2 && reg <= last) return true;
    } else if ((is(op, "SoftNull") && op.p1 == reg) || (is(op, "IfNullRow") && op.p3 == reg) ||
               (is(op, "ZeroOrNull") && op.p2 == reg)) {
      return true;
    }
  }
  return false;
}

}  // namespace explain_detail

ColumnFlow column_flow(const Vec<Instruction>& program, std::size_t column) {
  using namespace explain_detail;
  ColumnFlow out;
  const Instruction* result_row = nullptr;
  int result_rows = 0;
  for (const Instruction& op : program) {
    if (is(op, "ResultRow")) {
      result_row = &op;
      ++result_rows;
    }
  }
  // A compound select, or a statement that returns rows from several places.
  if (result_rows != 1 || static_cast<std::int64_t>(column) >= result_row->p2) return out;

  Flow flow;
  flow.registers.push_back(result_row->p1 + static_cast<std::int64_t>(column));
  for (std::size_t i = 0; i < flow.registers.size(); ++i) {
    if (flow.registers.size() > kMaxRegisters) return out;
    follow(program, flow.registers[i], flow);
  }
  bool null_written = false, null_outside_counts = false;
  for (std::int64_t reg : flow.registers) {
    if (!written_null(program, reg)) continue;
    null_written = true;
    if (!contains(flow.count_registers, reg)) null_outside_counts = true;
  }
  bool null_row = false;
  for (const Instruction& op : program)
    if (is(op, "NullRow") && contains(flow.cursors, op.p1)) null_row = true;

  out.is_count = !flow.count_registers.empty() && !null_outside_counts && !null_row && !flow.unknown;
  out.may_be_null = null_written || null_row || flow.unknown || !flow.read_from_table;
  return out;
}

}  // namespace kelp::drivers::sqlite
