// sys/env.h - reading the process environment.
#ifndef KELP_SYS_ENV_H
#define KELP_SYS_ENV_H

#include <string>
#include <string_view>

#include "base/optional.h"

namespace kelp {

// The value of the environment variable `name`; absent when it is unset or its value is not
// valid UTF-8 (an empty value is present). Nothing in the core sets variables, so reading is
// safe from any thread.
Optional<std::string> env(std::string_view name);

}  // namespace kelp

#endif
