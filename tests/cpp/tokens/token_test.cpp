// The token stream's own growth: appending a stream to itself, or a run of its own entries, and
// pushing one of its entries, all when the stream is full, copy what the entries were; growth past
// what an allocation can hold is a panic; a bad index into a token view stops the process in this
// build (base/bounds.h).
#include "tokens/token.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/result.h"
#include "support/token_render.h"
#include "support/token_structure.h"

namespace kelp {
namespace {

// `n` entries (at least 3): idents and `( x )` groups, ending with the group `[ last ]`.
TokenStream stream_of(std::size_t n) {
  TokenStream s;
  while (s.size() + 3 < n) {
    if (s.size() % 4 == 1 && s.size() + 6 <= n) {
      std::size_t g = s.open_group(Delimiter::Parenthesis);
      s.push_ident("x");
      s.close_group(g);
    } else {
      s.push_ident(s.size() % 2 == 0 ? "a" : "b");
    }
  }
  std::size_t g = s.open_group(Delimiter::Bracket);
  s.push_ident("last");
  s.close_group(g);
  return s;
}

TEST(TokenStream, AppendingItsOwnEntriesSurvivesGrowth) {
  struct Case {
    const char* name;
    std::function<void(TokenStream&)> append;
    std::function<void(TokenStream&, const TokenStream&)> model;  // the same from a separate copy
  };
  const Case cases[] = {
      {"the whole stream", [](TokenStream& s) { s.append(s); },
       [](TokenStream& m, const TokenStream& copy) { m.append(copy); }},
      {"its first tree", [](TokenStream& s) { s.append(s.tokens().begin(), s.tokens().begin() + 1); },
       [](TokenStream& m, const TokenStream& copy) { m.append(copy.tokens().begin(), copy.tokens().begin() + 1); }},
      {"its last tree, a group",
       [](TokenStream& s) { s.append(s.tokens().end() - 3, s.tokens().end()); },
       [](TokenStream& m, const TokenStream& copy) { m.append(copy.tokens().end() - 3, copy.tokens().end()); }},
      {"one entry pushed", [](TokenStream& s) { s.push_token(s.tokens()[0]); },
       [](TokenStream& m, const TokenStream& copy) { m.push_token(copy.tokens()[0]); }},
  };
  for (std::size_t size : {16u, 32u, 20u}) {  // full at 16 and 32, room to spare at 20
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " of " << size);
      TokenStream s = stream_of(size);
      ASSERT_EQ(s.size(), size);
      TokenStream expected = s;
      const TokenStream copy = s;
      c.append(s);
      c.model(expected, copy);
      EXPECT_EQ(testing::render_spacing(s.tokens()), testing::render_spacing(expected.tokens()));
      EXPECT_TRUE(testing::well_formed(s.tokens().begin(), s.tokens().end()));
    }
  }
}

TEST(TokenStream, GrowthPastAnyAllocationIsAPanic) {
  TokenStream s = stream_of(3);
  EXPECT_THROW(s.reserve(std::size_t{1} << 59), Panic);  // 2^64 bytes of tokens
  EXPECT_EQ(s.size(), 3u);
}

TEST(TokenStreamDeathTest, BadIndexesIntoATokenViewStopTheProcess) {
#ifndef KELP_BOUNDS_CHECKS
  GTEST_SKIP() << "built without KELP_BOUNDS_CHECKS";
#else
  static const TokenStream three = stream_of(3);
  EXPECT_DEATH((void)three.tokens()[3], "bounds check failed: TokenSpan\\[\\]: index 3 of 3 elements");
  EXPECT_DEATH((void)TokenSpan{}.back(), "bounds check failed: TokenSpan::back: index 0 of 0 elements");
  EXPECT_DEATH(TokenStream().close_group(0), "bounds check failed: TokenStream::close_group: index 0 of 0 elements");
#endif
}

}  // namespace
}  // namespace kelp
