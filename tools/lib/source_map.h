// tools/lib/source_map.h - the source positions of the spans a lex handed out, so that tools
// and tests can show which text a token or an error points at.
#ifndef KELP_TOOLS_SOURCE_MAP_H
#define KELP_TOOLS_SOURCE_MAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tokens/lexer.h"

namespace kelp {

// Span id -> byte range. Id 0, the call site, covers the whole text.
class SourceMap final : public SpanRecorder {
 public:
  SpanId record(SourceRange range) override {
    ranges_.push_back(range);
    return static_cast<SpanId>(ranges_.size());  // ids start at 1; 0 is the call site
  }
  [[nodiscard]] SourceRange range(SpanId id, std::uint32_t text_size) const {
    if (id == kCallSite || id > ranges_.size()) return SourceRange{0, text_size};
    return ranges_[id - 1];
  }
  [[nodiscard]] std::size_t size() const { return ranges_.size(); }

 private:
  std::vector<SourceRange> ranges_;
};

}  // namespace kelp

#endif
