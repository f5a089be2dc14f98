// Data files of the JSON tests, found from the repository root (KELP_SOURCE_DIR).
#ifndef KELP_TESTS_JSON_TEST_DATA_H
#define KELP_TESTS_JSON_TEST_DATA_H

#include <cstdlib>
#include <string>

#include "sys/fs.h"

namespace kelp::testing {

inline std::string source_path(const std::string& relative) {
  const char* root = std::getenv("KELP_SOURCE_DIR");
  return std::string(root != nullptr && *root != '\0' ? root : KELP_SOURCE_DIR) + "/" + relative;
}

}  // namespace kelp::testing

#endif
