// sys/env.h - reading the process environment: variables and the working directory.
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

// Why env(name) gave nothing, worded as Rust's `std::env::VarError` is: "environment variable not
// found", or "environment variable was not valid unicode: " and the value's debug form.
std::string env_missing_description(std::string_view name);

// The absolute path of the working directory; absent when it cannot be had.
Optional<std::string> current_dir();

}  // namespace kelp

#endif
