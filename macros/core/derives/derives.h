// derives/derives.h - the expanders of the four derive macros, called by the entry operations
// with the parsed item: `Encode`, `Decode`, `Type` (all three impls) and `FromRow`.
#ifndef KELP_DERIVES_DERIVES_H
#define KELP_DERIVES_DERIVES_H

#include "derives/decode.h"
#include "derives/encode.h"
#include "derives/row.h"
#include "derives/type.h"

#endif
