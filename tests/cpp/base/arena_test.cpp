// The text arena: every kept text stays intact while blocks fill up and texts of any length
// arrive, until the arena is cleared.
#include "base/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelp {
namespace {

TEST(TextArena, KeptTextsStayIntactAcrossBlocksOfEveryLength) {
  std::vector<std::string> expected;
  std::vector<std::string_view> kept;
  // Short texts that fill many shared blocks, with texts around and above the block size
  // in between (those get blocks of their own while the shared one stays current).
  for (std::size_t i = 0; i < 3000; ++i) {
    std::size_t length = i % 500 == 7 ? 4095 + i % 3 : i % 500 == 9 ? 100000 : i % 23;
    std::string text(length, static_cast<char>('a' + i % 26));
    if (!text.empty()) text[0] = static_cast<char>('A' + i % 26);
    expected.push_back(text);
    kept.push_back(keep_text(std::move(text)));
  }
  for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], expected[i]) << "text " << i;
  clear_text_arena();
  // Usable again after clearing, from an empty arena.
  EXPECT_EQ(keep_text("again"), "again");
  EXPECT_EQ(keep_text(""), "");
  clear_text_arena();
}

}  // namespace
}  // namespace kelp
