// Forwards to support/token_structure.h under the name older tests include.
#ifndef KELP_TESTS_TOKEN_STRUCTURE_H
#define KELP_TESTS_TOKEN_STRUCTURE_H
#include "support/token_structure.h"
namespace kelp::testing_util {
using kelp::testing::well_formed;
}
#endif
