// url/code_points.h - CodePoints: an owned string of Unicode code points, as the domain
// algorithms build them; they read it through std::u32string_view.
#ifndef KELP_URL_CODE_POINTS_H
#define KELP_URL_CODE_POINTS_H

#include <string_view>

#include "base/vec.h"

namespace kelp {

using CodePoints = Vec<char32_t>;

inline std::u32string_view view(const CodePoints& text) { return std::u32string_view(text.data(), text.size()); }

inline void append(CodePoints& out, std::u32string_view text) { out.append(text.data(), text.size()); }

}  // namespace kelp

#endif
