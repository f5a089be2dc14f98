// Line and column of byte offsets, as kelp-expand reports them.
#include <gtest/gtest.h>

#include <string>

#include "line_index.h"

namespace kelp {
namespace {

// The position found by walking the text from its start, one byte at a time.
LineColumn walked(std::string_view text, std::size_t offset) {
  LineColumn lc;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lc.line;
      lc.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++lc.column;
    }
  }
  return lc;
}

TEST(LineIndex, LinesAndColumnsInCharacters) {
  const std::string_view text = "ab\n\né€x\r\nlast";
  const LineIndex index(text);
  EXPECT_EQ(index.position(0).line, 1u);
  EXPECT_EQ(index.position(2).column, 3u);  // the newline itself ends line 1
  EXPECT_EQ(index.position(3).line, 2u);
  EXPECT_EQ(index.position(4).line, 3u);
  EXPECT_EQ(index.position(6).column, 2u);  // after é (two bytes)
  EXPECT_EQ(index.position(9).column, 3u);  // after € (three bytes)
  for (std::size_t offset = 0; offset <= text.size() + 2; ++offset) {
    EXPECT_EQ(index.position(offset).line, walked(text, offset).line) << offset;
    EXPECT_EQ(index.position(offset).column, walked(text, offset).column) << offset;
  }
}

TEST(LineIndex, LongLinesAcrossManyBlocks) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += i % 7 == 0 ? "\n" : i % 3 == 0 ? "é€" : "x";
  const LineIndex index(text);
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    EXPECT_EQ(index.position(offset).line, walked(text, offset).line) << offset;
    EXPECT_EQ(index.position(offset).column, walked(text, offset).column) << offset;
  }
  const std::string one_line(10000, 'y');
  EXPECT_EQ(LineIndex(one_line).position(9999).column, 10000u);
  EXPECT_EQ(LineIndex("").position(5).column, 1u);
}

}  // namespace
}  // namespace kelp
