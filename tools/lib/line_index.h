// line_index.h - the line and column of byte offsets in a text, from one pass over it: each
// lookup is a binary search, so that a file with many errors is reported in linear time.
#ifndef KELP_TOOLS_LINE_INDEX_H
#define KELP_TOOLS_LINE_INDEX_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace kelp {

// 1-based; the column counts characters (UTF-8 code points), not bytes.
struct LineColumn {
  std::size_t line = 1, column = 1;
};

class LineIndex {
 public:
  // `text` must outlive the index.
  explicit LineIndex(std::string_view text);

  // Where the byte at `offset` stands (an offset past the end stands at the end).
  [[nodiscard]] LineColumn position(std::size_t offset) const;

 private:
  // Characters are counted per block of bytes, so that a column on a very long line costs at
  // most one block's scan.
  static constexpr std::size_t kBlock = 256;

  // Characters that start in text[0, offset).
  [[nodiscard]] std::size_t characters_before(std::size_t offset) const;

  std::string_view text_;
  std::vector<std::size_t> line_starts_;        // offset of each line's first byte; the first is 0
  std::vector<std::size_t> characters_before_block_;  // characters before byte k * kBlock
};

}  // namespace kelp

#endif
