// Round trips of the wire form and its rejection of malformed buffers.
#include <gtest/gtest.h>

#include <string>

#include "host/wire.h"

namespace kelp {
namespace {

TokenStream sample() {
  TokenStream ts;
  ts.push_ident("fn", 1);
  ts.push_ident("type", 2, /*raw=*/true);
  ts.push_punct(':', Spacing::Joint, 3);
  ts.push_punct(':', Spacing::Alone, 4);
  ts.push_literal("\"caf\xC3\xA9\"", 300);  // a span id needing two varint bytes
  std::size_t outer = ts.open_group(Delimiter::Brace, 5, 6);
  std::size_t inner = ts.open_group(Delimiter::None, 7, 8);
  ts.push_literal("1i64", 9);
  ts.close_group(inner, 10);
  std::size_t empty = ts.open_group(Delimiter::Bracket, 11, 12);
  ts.close_group(empty, 13);
  ts.close_group(outer, 14);
  ts.push_punct('\'', Spacing::Joint, 15);
  ts.push_ident("q", 16);
  return ts;
}

void expect_same(const TokenStream& a, const TokenStream& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Token& x = a.tokens()[i];
    const Token& y = b.tokens()[i];
    EXPECT_EQ(x.kind, y.kind) << i;
    EXPECT_EQ(x.text, y.text) << i;
    EXPECT_EQ(x.span, y.span) << i;
    EXPECT_EQ(x.raw, y.raw) << i;
    EXPECT_EQ(x.skip, y.skip) << i;
    if (x.kind == TokenKind::Punct) {
      EXPECT_EQ(x.spacing, y.spacing) << i;
    }
    if (x.kind == TokenKind::Group) {
      EXPECT_EQ(x.delimiter, y.delimiter) << i;
      EXPECT_EQ(x.span_open, y.span_open) << i;
    }
  }
}

TEST(Wire, RoundTripKeepsEveryField) {
  TokenStream ts = sample();
  std::string bytes;
  encode_tokens(ts, bytes);
  Result<TokenStream> back = decode_tokens(bytes);
  ASSERT_TRUE(back.ok()) << back.error().message;
  expect_same(ts, *back);
  std::string again;
  encode_tokens(*back, again);
  EXPECT_EQ(bytes, again);
}

TEST(Wire, EmptyStream) {
  Result<TokenStream> back = decode_tokens("");
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->empty());
}

TEST(Wire, DeepNestingIsFlat) {
  TokenStream ts;
  std::vector<std::size_t> open;
  for (int i = 0; i < 10000; ++i) open.push_back(ts.open_group(Delimiter::Parenthesis, 1));
  while (!open.empty()) {
    ts.close_group(open.back());
    open.pop_back();
  }
  std::string bytes;
  encode_tokens(ts, bytes);
  Result<TokenStream> back = decode_tokens(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->tokens()[0].skip, 20000u);
}

TEST(Wire, MalformedBuffersAreErrors) {
  std::string good;
  encode_tokens(sample(), good);
  const std::string cases[] = {
      std::string("\x07", 1),                 // unknown tag
      std::string("\x04", 1),                 // group end without group
      std::string("\x03\x00\x01\x01\x01", 5), // group never closed
      std::string("\x03\x09\x01\x01\x01\x04", 6),  // bad delimiter
      std::string("\x00\x01\x05" "ab", 5),    // text longer than the buffer
      std::string("\x00\x01\x00", 3),         // empty identifier
      std::string("\x00\xff\xff\xff\xff\xff\x01", 7),  // varint too long
      good.substr(0, good.size() - 3),        // truncated
  };
  for (const std::string& bytes : cases) {
    Result<TokenStream> r = decode_tokens(bytes);
    EXPECT_FALSE(r.ok()) << "accepted a malformed buffer of " << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace kelp
