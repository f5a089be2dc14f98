// drivers/common/prepare.h - the one file the macros write: the offline data of a query just
// described online, when `cargo kelp prepare` asks for it.
#ifndef KELP_DRIVERS_COMMON_PREPARE_H
#define KELP_DRIVERS_COMMON_PREPARE_H

#include <string_view>

#include "base/result.h"

namespace kelp::drivers {

// Saves the data file of `sql` for the database kind `db_name` with its `describe` value, when
// the build runs under `cargo kelp prepare`; does nothing otherwise.
Status save_prepared_query(std::string_view db_name, std::string_view sql, std::string_view describe_json);

}  // namespace kelp::drivers

#endif
