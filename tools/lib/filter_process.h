// tools/lib/filter_process.h - runs a program as a filter: text in on its standard input, text
// out from its standard output (used to format kelp-expand's output with rustfmt).
#ifndef KELP_TOOLS_FILTER_PROCESS_H
#define KELP_TOOLS_FILTER_PROCESS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::tools {

// Starts `argv[0]` (looked up on PATH, no shell) with `argv`, writes `input` to it and returns
// what it printed when it exits with status 0; nothing when it cannot start or fails. Its
// standard error is discarded.
std::optional<std::string> run_filter(const std::vector<std::string>& argv, std::string_view input);

}  // namespace kelp::tools

#endif
