// drivers/common/prepare.cpp - saving query data for `cargo kelp prepare` (not written yet:
// nothing is saved).
#include "drivers/common/prepare.h"

namespace kelp::drivers {

Status save_prepared_query(std::string_view, std::string_view, std::string_view) { return ok_status(); }

}  // namespace kelp::drivers
