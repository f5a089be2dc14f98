// JSON values as read: every kind, escapes, numbers kept as written, duplicate keys kept,
// data owned by the value; the two document readers' results, values under ignored keys skipped;
// nesting limits and very large inputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json/documents.h"

namespace kelp::json {
namespace {

Value must_parse(std::string_view text) {
  auto value = parse(text);
  EXPECT_TRUE(value.ok()) << value.error().message;
  return value.ok() ? *value : Value();
}

TEST(JsonReader, ValuesOfEveryKind) {
  Value v = must_parse(
      " {\"n\": null, \"t\": true, \"f\": false, \"num\": [0, -0, 1.50, -2e+10, 3E-2, 18446744073709551616],\n"
      "\t\"s\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20AC\\ud83d\\ude00 \xc3\xa9\", \"o\": {}, \"a\": [], \"a\": [[]]}\r\n");
  ASSERT_EQ(v.kind(), ValueKind::Object);
  const auto m = v.members();
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(v.size(), 8u);
  EXPECT_TRUE(m[0].second.is_null());
  EXPECT_EQ(m[1].second.kind(), ValueKind::Bool);
  EXPECT_TRUE(m[1].second.as_bool());
  EXPECT_FALSE(m[2].second.as_bool());
  std::vector<std::string> numbers;
  for (const Value& n : m[3].second.items()) {
    EXPECT_EQ(n.kind(), ValueKind::Number);
    numbers.emplace_back(n.text());
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"0", "-0", "1.50", "-2e+10", "3E-2", "18446744073709551616"}));
  EXPECT_EQ(m[4].second.kind(), ValueKind::String);
  EXPECT_EQ(m[4].second.text(), "\"\\/\b\f\n\r\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \xc3\xa9");
  EXPECT_EQ(m[5].second.kind(), ValueKind::Object);
  EXPECT_TRUE(m[5].second.members().empty());
  // Both members named "a" are kept, in order; find() gives the first.
  EXPECT_EQ(m[6].first, "a");
  EXPECT_EQ(m[7].first, "a");
  EXPECT_TRUE(v.find("a")->items().empty());
  EXPECT_EQ(m[7].second.items().size(), 1u);
  EXPECT_FALSE(v.find("missing").has_value());
  EXPECT_EQ(to_json(v),
            "{\"n\":null,\"t\":true,\"f\":false,\"num\":[0,-0,1.50,-2e+10,3E-2,18446744073709551616],"
            "\"s\":\"\\\"\\\\/\\u0008\\u000c\\n\\r\\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \xc3\xa9\",\"o\":{},\"a\":[],\"a\":[[]]}");
  EXPECT_EQ(to_json(must_parse("\"\\u0000\\u001f\\u007f\"")), "\"\\u0000\\u001f\x7f\"");
}

// Strings are scanned a word at a time: a special byte is found at every offset of a word.
TEST(JsonReader, SpecialBytesAtEveryOffset) {
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    const std::string before(at, 'a');
    const std::string after(20, 'b');
    EXPECT_EQ(must_parse("\"" + before + "\"").text(), before);
    EXPECT_EQ(must_parse("\"" + before + "\xc3\xa9" + after + "\"").text(), before + "\xc3\xa9" + after);
    EXPECT_EQ(must_parse("\"" + before + "\\n" + after + "\"").text(), before + "\n" + after);
    EXPECT_EQ(parse("\"" + before + "\x1f" + after + "\"").error().message,
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + std::to_string(at + 2));
    EXPECT_EQ(parse("\"" + before + "\xff" + after + "\"").error().message,
              "invalid unicode code point at line 1 column " + std::to_string(at + 23));
    EXPECT_EQ(parse("\n" + std::string(at, ' ') + "x").error().message, "expected value at line 2 column " + std::to_string(at + 1));
  }
}

// Skipped strings (under keys nobody reads) are scanned a word at a time too; bytes above ASCII
// are not checked there.
TEST(JsonReader, SkippedStringsAtEveryOffset) {
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    const std::string before(at, 'a');
    const std::string after(20, 'b');
    const auto skipped = [](const std::string& content) {
      auto root = read_workspace_root("{\"x\":\"" + content + "\",\"workspace_root\":\"/w\"}");
      return root.ok() ? *root : root.error().message;
    };
    EXPECT_EQ(skipped(before + "\xff\xc3" + after), "/w");
    EXPECT_EQ(skipped(before + "\\\"\\uDC00" + after), "/w");
    EXPECT_EQ(skipped(before + "\x1f" + after),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + std::to_string(at + 6));
    EXPECT_EQ(skipped(before + "\xff\\q" + after), "invalid escape at line 1 column " + std::to_string(at + 9));
  }
}

TEST(JsonReader, ValuesOwnTheirData) {
  auto text = std::make_unique<std::string>("{\"key\": [\"a string long enough to live on the heap\", 12.5]}");
  auto value = parse(*text);
  ASSERT_TRUE(value.ok());
  text.reset();
  // Copies share the document; the last one standing keeps it alive.
  Value copy = *value;
  value = parse("null");
  const auto items = copy.find("key")->items();
  EXPECT_EQ(copy.members()[0].first, "key");
  EXPECT_EQ(items[0].text(), "a string long enough to live on the heap");
  EXPECT_EQ(items[1].text(), "12.5");
}

TEST(JsonReader, OfflineQueryData) {
  const std::string describe = "{\"columns\": [{\"name\": \"id\", \"ordinal\": 0}], \"nullable\": [false, null]}";
  auto doc = read_offline_query_data("{\"hash\": \"\", \"extra\": [1, {\"x\": null}], \"describe\": " + describe +
                                     ", \"query\": \"SELECT id\\nFROM t\", \"db\\u005fname\": \"PostgreSQL\"}");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  EXPECT_EQ(doc->db_name, "PostgreSQL");
  EXPECT_EQ(doc->query, "SELECT id\nFROM t");
  EXPECT_EQ(doc->hash, "");
  EXPECT_TRUE(doc->describe == must_parse(describe));

  auto array = read_offline_query_data("[\"MySQL\", \"SELECT 1\", null, \"ab\"]");
  ASSERT_TRUE(array.ok()) << array.error().message;
  EXPECT_EQ(array->db_name, "MySQL");
  EXPECT_EQ(array->query, "SELECT 1");
  EXPECT_TRUE(array->describe.is_null());
  EXPECT_EQ(array->hash, "ab");

  // An out-of-range number under an ignored key is skipped; in `describe`, read whole, it is not.
  auto extra = read_offline_query_data("{\"db_name\": \"X\", \"query\": \"SELECT 1\", \"describe\": null, \"hash\": \"\", \"extra\": 1e400}");
  ASSERT_TRUE(extra.ok()) << extra.error().message;
  EXPECT_EQ(extra->db_name, "X");
  EXPECT_TRUE(extra->describe.is_null());
  EXPECT_EQ(read_offline_query_data("{\"db_name\": \"X\", \"query\": \"SELECT 1\", \"describe\": [1e400], \"hash\": \"\"}").error().message,
            "number out of range at line 1 column 56");
}

TEST(JsonReader, WorkspaceRoot) {
  auto object = read_workspace_root("{\"packages\": [], \"workspace_root\": \"/home/u/w\\u00e9\", \"version\": 1}\n");
  ASSERT_TRUE(object.ok()) << object.error().message;
  EXPECT_EQ(*object, "/home/u/w\xc3\xa9");
  // Numbers under the keys not read are not held to the range of a double.
  auto out_of_range = read_workspace_root("{\"packages\": [{\"x\": 1e400, \"y\": [-1e99999999999]}], \"workspace_root\": \"/w\"}");
  ASSERT_TRUE(out_of_range.ok()) << out_of_range.error().message;
  EXPECT_EQ(*out_of_range, "/w");
  auto array = read_workspace_root(" [\"/w\"] ");
  ASSERT_TRUE(array.ok()) << array.error().message;
  EXPECT_EQ(*array, "/w");
}

TEST(JsonReader, NestingLimit) {
  EXPECT_TRUE(parse(std::string(127, '[') + std::string(127, ']')).ok());
  auto deep = parse(std::string(128, '[') + std::string(128, ']'));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "recursion limit exceeded at line 1 column 128");
  // The limit counts arrays and objects alike.
  std::string mixed;
  for (int i = 0; i < 64; ++i) mixed += "{\"k\":[";
  EXPECT_EQ(parse(mixed).error().message, "recursion limit exceeded at line 1 column 384");
}

TEST(JsonReader, VeryLargeInputs) {
  constexpr std::size_t kTenMegabytes = 10 << 20;
  EXPECT_EQ(parse(std::string(kTenMegabytes, '[')).error().message, "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(read_offline_query_data("[\"a\",\"b\"," + std::string(kTenMegabytes, '[')).error().message,
            "recursion limit exceeded at line 1 column 136");

  std::string wide = "[";
  for (std::size_t i = 0; wide.size() < kTenMegabytes; ++i) wide += "[0],\n";
  wide += "1]";
  auto value = parse(wide);
  ASSERT_TRUE(value.ok()) << value.error().message;
  EXPECT_EQ(value->items().size(), kTenMegabytes / 5 + 1);

  // A value nobody reads may nest to any depth, as serde_json skips it.
  auto deep_ignored = read_workspace_root("{\"x\":" + std::string(kTenMegabytes, '[') + std::string(kTenMegabytes, ']') +
                                          ",\"workspace_root\":\"/w\"}");
  ASSERT_TRUE(deep_ignored.ok()) << deep_ignored.error().message;
  EXPECT_EQ(*deep_ignored, "/w");
  EXPECT_EQ(read_workspace_root("{\"x\":" + std::string(kTenMegabytes, '[')).error().message,
            "EOF while parsing a list at line 1 column 10485765");

  std::string newlines(kTenMegabytes, '\n');
  EXPECT_EQ(parse(newlines + "]").error().message, "expected value at line 10485761 column 1");
  std::string unterminated = "\"" + std::string(kTenMegabytes, 'x');
  EXPECT_EQ(parse(unterminated).error().message, "EOF while parsing a string at line 1 column 10485761");
}

}  // namespace
}  // namespace kelp::json
