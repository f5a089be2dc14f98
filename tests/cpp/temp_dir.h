// Forwards to support/temp_dir.h under the name older tests include.
#ifndef KELP_TESTS_TEMP_DIR_H
#define KELP_TESTS_TEMP_DIR_H
#include "support/temp_dir.h"
namespace kelp::testing_util {
using kelp::testing::TempDir;
}
#endif
