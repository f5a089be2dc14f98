// Expansions from many threads at once through the C ABI entry: query, migrate and derive calls
// mixed, a share of the queries panicking (a broken `cargo metadata`). Query expansions are
// serialised and every answer is the one its input calls for. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "entry/entry.h"
#include "host/abi.h"
#include "host/wire.h"
#include "query/data.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"
#include "support/query_test_util.h"

namespace kelp {
namespace {

using testing::data_json;
using testing::fake_cargo;
using testing::ScopedEnv;
using testing::TempDir;

struct Answer {
  std::uint32_t status = 0;
  std::string text;  // the panic message, or the string literals of the output joined
};

Answer call(MacroId id, const std::string& source) {
  Result<TokenStream> input = lex(source);
  EXPECT_TRUE(input.ok());
  std::string bytes;
  encode_tokens(*input, bytes);
  KelpBuffer out{nullptr, 0};
  Answer answer;
  answer.status = kelp_expand(static_cast<std::uint32_t>(id), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size(), nullptr, 0, &out);
  std::string result(reinterpret_cast<const char*>(out.data), out.len);
  kelp_buffer_free(out);
  if (answer.status != KELP_STATUS_TOKENS) {
    answer.text = result;
    return answer;
  }
  Result<TokenStream> tokens = decode_tokens(result);
  EXPECT_TRUE(tokens.ok());
  for (const Token& t : tokens->tokens())
    if (t.kind == TokenKind::Literal)
      if (Optional<std::string> value = string_literal_value(t.text)) answer.text += *value;
  if (answer.text.empty()) answer.text = "(code)";
  return answer;
}

TEST(Concurrency, SixteenThreadsOfMixedExpansions) {
  TempDir root, tools;
  root.write(".env", "");
  root.mkdir(".kelp");
  root.write(".kelp/" + query::data_file_name("cached"), data_json("Stress", "cached"));
  root.mkdir("migrations");
  root.write("migrations/1_first.sql", "create table t (id integer);\n");
  ScopedEnv env("CARGO_MANIFEST_DIR", root.path());
  env.set("CARGO", fake_cargo(tools, {"line=not json"}));
  env.set("DATABASE_URL", std::nullopt);
  env.set("KELP_OFFLINE", std::nullopt);

  const std::string cached_message =
      "found cached data for database \"Stress\" but no matching driver; the corresponding Cargo feature may "
      "need to be enabled";
  constexpr int kThreads = 16, kRounds = 40;
  std::atomic<int> wrong{0}, panics{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        Answer a;
        bool ok = false;
        switch ((t + i) % 4) {
          case 0:
            a = call(MacroId::ExpandQuery, "source = \"cached\"");
            ok = a.status == KELP_STATUS_TOKENS && a.text == cached_message;
            break;
          case 1:  // no data in the package: the workspace lookup panics
            a = call(MacroId::ExpandQuery, "source = \"missing " + std::to_string(i) + "\"");
            ok = a.status == KELP_STATUS_PANIC && a.text.starts_with("Invalid `cargo metadata` output: ");
            panics += ok;
            break;
          case 2:
            a = call(MacroId::Migrate, "\"./migrations\"");
            ok = a.status == KELP_STATUS_TOKENS && a.text.find("1_first.sql") != std::string::npos;
            break;
          case 3:
            a = call(MacroId::Encode, "struct Meters(f64);");
            ok = a.status == KELP_STATUS_TOKENS && a.text == "(code)";
            break;
        }
        if (!ok) {
          ++wrong;
          ADD_FAILURE() << "thread " << t << " round " << i << ": status " << a.status << ": " << a.text;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(panics.load(), kThreads * kRounds / 4);
  // After the last panic the settings are computed again and still serve.
  EXPECT_EQ(call(MacroId::ExpandQuery, "source = \"cached\"").text, cached_message);
}

}  // namespace
}  // namespace kelp
