// derives/shape.cpp - shape dispatch of the Encode, Decode and Type derives.
#include "derives/shape.h"

#include "derives/attributes.h"

namespace kelp {

Result<DeriveShape> derive_shape(const syntax::DeriveInput& input) {
  KELP_TRY(attrs, parse_container_attributes(input.attrs));
  switch (input.kind) {
    case syntax::DataKind::Struct:
      switch (input.fields.kind) {
        case syntax::FieldsKind::Unnamed:
          if (input.fields.fields.size() == 1) return DeriveShape::Transparent;
          return syntax::error_spanning(input.range,
                                        "structs with zero or more than one unnamed field are not supported");
        case syntax::FieldsKind::Unit:
          return syntax::error_spanning(input.range, "unit structs are not supported");
        case syntax::FieldsKind::Named:
          return DeriveShape::Struct;
      }
      break;
    case syntax::DataKind::Enum:
      return attrs.repr ? DeriveShape::WeakEnum : DeriveShape::StrongEnum;
    case syntax::DataKind::Union:
      break;
  }
  return syntax::error_spanning(input.range, "unions are not supported");
}

}  // namespace kelp
