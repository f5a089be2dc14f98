// derives/shape.h - the shape dispatch shared by the Encode, Decode and Type derives: the
// container attributes first, then transparent wrapper, enum by `repr`, or named struct.
#ifndef KELP_DERIVES_SHAPE_H
#define KELP_DERIVES_SHAPE_H

#include <cstdint>

#include "base/result.h"
#include "syntax/derive_input.h"

namespace kelp {

enum class DeriveShape : std::uint8_t { Transparent, WeakEnum, StrongEnum, Struct };

// The shape of `input`, after its container attributes parsed; unit structs, tuple structs
// without exactly one field and unions are errors spanning the whole input.
Result<DeriveShape> derive_shape(const syntax::DeriveInput& input);

}  // namespace kelp

#endif
