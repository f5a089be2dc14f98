#include "line_index.h"

#include <algorithm>

namespace kelp {

namespace {

// Whether `byte` begins a UTF-8 character (is not a continuation byte).
bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  line_starts_.push_back(0);
  characters_before_block_.reserve(text.size() / kBlock + 1);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % kBlock == 0) characters_before_block_.push_back(characters);
    if (text[i] == '\n') line_starts_.push_back(i + 1);
    if (starts_character(text[i])) ++characters;
  }
}

std::size_t LineIndex::characters_before(std::size_t offset) const {
  if (offset == 0) return 0;
  const std::size_t block = (offset - 1) / kBlock;  // the block holding the last byte counted
  std::size_t characters = characters_before_block_[block];
  for (std::size_t i = block * kBlock; i < offset; ++i)
    if (starts_character(text_[i])) ++characters;
  return characters;
}

LineColumn LineIndex::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  // The last line starting at or before `offset`.
  const auto next_line = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(next_line - line_starts_.begin());
  const std::size_t start = *(next_line - 1);
  return LineColumn{line, characters_before(offset) - characters_before(start) + 1};
}

}  // namespace kelp
