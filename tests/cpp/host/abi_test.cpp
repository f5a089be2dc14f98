// The C ABI the macro package calls: answers encoded straight into the handed-over buffer, the
// panic status for what the core cannot run, and the macro ids by name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/arena.h"
#include "entry/entry.h"
#include "host/abi.h"
#include "host/wire.h"
#include "tokens/lexer.h"

namespace kelp {
namespace {

struct Answer {
  std::uint32_t status;
  std::string bytes;
};

Answer call(std::uint32_t id, std::string_view wire) {
  KelpBuffer out{};
  std::uint32_t status =
      kelp_expand(id, reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), nullptr, 0, &out);
  Answer a{status, out.data == nullptr ? std::string() : std::string(reinterpret_cast<char*>(out.data), out.len)};
  kelp_buffer_free(out);
  return a;
}

std::string wire_of(std::string_view source) {
  Result<TokenStream> tokens = lex(source);
  EXPECT_TRUE(tokens.ok());
  std::string wire;
  encode_tokens(*tokens, wire);
  return wire;
}

TEST(Abi, AnswerIsTheWireFormOfTheExpansion) {
  const std::string wire = wire_of("#[repr(i32)] enum Status { Active = 1, Inactive = 2 }");
  Answer a = call(static_cast<std::uint32_t>(MacroId::Type), wire);
  ASSERT_EQ(a.status, KELP_STATUS_TOKENS);
  Result<TokenStream> input = decode_tokens(wire);
  ASSERT_TRUE(input.ok());
  std::string expected;
  encode_tokens(run_macro(MacroId::Type, *input, nullptr), expected);
  clear_text_arena();
  EXPECT_FALSE(a.bytes.empty());
  EXPECT_EQ(a.bytes, expected);
}

TEST(Abi, EmptyExpansionHandsOverNoBuffer) {
  // `Encode` on a named struct checks its attributes and generates nothing.
  KelpBuffer out{reinterpret_cast<std::uint8_t*>(&out), 99};
  const std::string wire = wire_of("struct User { id: i64 }");
  std::uint32_t status = kelp_expand(static_cast<std::uint32_t>(MacroId::Encode),
                                     reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), nullptr, 0, &out);
  EXPECT_EQ(status, KELP_STATUS_TOKENS);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(out.len, 0u);
  kelp_buffer_free(out);
}

TEST(Abi, WhatTheCoreCannotRunIsAPanicWithAMessage) {
  struct Case {
    std::uint32_t id;
    std::string wire;
    std::string_view message;
  } cases[] = {
      {kMacroCount, wire_of("struct A;"), "unknown macro id"},
      {static_cast<std::uint32_t>(MacroId::Type), std::string("\x03\x07", 2), "malformed token buffer"},
      {static_cast<std::uint32_t>(MacroId::Type), std::string("\x04", 1), "malformed token buffer"},
  };
  for (const Case& c : cases) {
    Answer a = call(c.id, c.wire);
    EXPECT_EQ(a.status, KELP_STATUS_PANIC) << c.message;
    EXPECT_NE(a.bytes.find(c.message), std::string::npos) << a.bytes;
  }
}

TEST(Abi, MacroIdsByName) {
  const std::pair<std::string_view, MacroId> names[] = {
      {"expand_query", MacroId::ExpandQuery}, {"Encode", MacroId::Encode}, {"Decode", MacroId::Decode},
      {"Type", MacroId::Type},                {"FromRow", MacroId::FromRow}, {"migrate", MacroId::Migrate},
      {"test", MacroId::Test},
  };
  for (auto [name, id] : names) EXPECT_EQ(kelp_macro_id(name.data(), name.size()), static_cast<std::uint32_t>(id));
  EXPECT_EQ(kelp_macro_id("type", 4), KELP_NO_MACRO);
  EXPECT_EQ(kelp_macro_id(nullptr, 0), KELP_NO_MACRO);
}

}  // namespace
}  // namespace kelp
