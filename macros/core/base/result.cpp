// base/result.cpp - the one out-of-line piece of Result.
#include "base/result.h"

namespace kelp {

void result_misuse() { throw Panic{"kelp-macros: internal error: a result was read the wrong way"}; }

}  // namespace kelp
