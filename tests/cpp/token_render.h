// Forwards to support/token_render.h under the name older tests include.
#ifndef KELP_TESTS_TOKEN_RENDER_H
#define KELP_TESTS_TOKEN_RENDER_H
#include "support/token_render.h"
namespace kelp::testing_util {
using kelp::testing::render_spacing;
}
#endif
