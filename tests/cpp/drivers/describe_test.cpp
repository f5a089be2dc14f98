// The describe record: its JSON form reads back to the same record, and data that is not a
// record gives a clear error, never a crash or code made of its text.
#include <gtest/gtest.h>

#include <string>

#include "drivers/common/describe.h"
#include "json/documents.h"

namespace kelp::drivers {
namespace {

Describe sample() {
  Describe d;
  d.parameter_count = 2;
  d.parameter_names.push_back(std::string("?1"));
  d.parameter_names.push_back(std::nullopt);
  DescribedColumn id;
  id.name = "id";
  id.declared_type = std::string("INTEGER");
  id.type = RustType::I64;
  id.nullable = false;
  id.origin_table = std::string("users");
  id.origin_column = std::string("id");
  d.columns.push_back(id);
  DescribedColumn odd;
  odd.name = "quote \" back\\slash\n\x01 ünï";
  d.columns.push_back(odd);
  return d;
}

Result<Describe> read(const std::string& text) {
  auto value = json::parse(text);
  if (!value) return Error::plain_error("not JSON: " + value.error().message);
  return describe_from_json(*value);
}

TEST(Describe, RoundTrips) {
  std::string text = describe_to_json(sample());
  EXPECT_EQ(text.substr(0, 13), "{\"version\":1,");
  Result<Describe> back = read(text);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(describe_to_json(*back), text);
  ASSERT_EQ(back->columns.size(), 2u);
  EXPECT_EQ(back->columns[1].name, sample().columns[1].name);
  EXPECT_FALSE(back->columns[1].type.has_value());
  EXPECT_TRUE(back->columns[1].nullable);
  EXPECT_EQ(back->parameter_count, 2u);
  EXPECT_FALSE(back->parameter_names[1].has_value());
}

TEST(Describe, TypeNames) {
  for (int i = 0; i <= static_cast<int>(RustType::JsonArray); ++i) {
    RustType t = static_cast<RustType>(i);
    EXPECT_EQ(rust_type_from_name(rust_type_name(t)), t);
    Optional<RustType> element = element_of(t);
    if (element) EXPECT_EQ(rust_type_name(t), "Vec<" + std::string(rust_type_name(*element)) + ">");
    else EXPECT_EQ(element_of(*array_of(t)), t);
  }
  EXPECT_FALSE(array_of(RustType::I32Array).has_value());
  // The names of the first types are those of data files already written.
  EXPECT_EQ(rust_type_name(RustType::Bytes), "Vec<u8>");
  EXPECT_EQ(rust_type_name(RustType::I32), "i32");
  EXPECT_EQ(rust_type_name(RustType::Json), "Json");
  EXPECT_FALSE(rust_type_from_name("std::process::exit(1)").has_value());
}

TEST(Describe, ParameterTypesAreWrittenOnlyWhenKnown) {
  EXPECT_EQ(describe_to_json(sample()).find("types"), std::string::npos);
  Describe typed = sample();
  typed.parameter_types.push_back(RustType::StringArray);
  typed.parameter_types.push_back(std::nullopt);
  std::string text = describe_to_json(typed);
  EXPECT_NE(text.find(R"("names":["?1",null],"types":["Vec<String>",null]})"), std::string::npos) << text;
  Result<Describe> back = read(text);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(describe_to_json(*back), text);
  for (const char* types : {R"("types":["i64"])", R"("types":["i64; drop",null])", R"("types":{})"}) {
    std::string bad = R"({"version":1,"parameters":{"count":2,"names":[null,null],)" + std::string(types) + R"(},"columns":[]})";
    Result<Describe> refused = read(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_NE(refused.error().message.find("`parameters.types`"), std::string::npos) << refused.error().message;
  }
}

TEST(Describe, RefusesWhatIsNotARecord) {
  const std::string columns = R"("columns":[{"name":"a","declared_type":null,"type":"i64","nullable":false,"origin_table":null,"origin_column":null}])";
  const std::string ok = R"({"version":1,"parameters":{"count":0,"names":[]},)" + columns + "}";
  ASSERT_TRUE(read(ok).ok()) << read(ok).error().message;
  struct Case {
    std::string text, message;
  } cases[] = {
      {"[]", "must be an object"},
      {"{}", "has no `version`"},
      {R"({"version":2,"parameters":{"count":0,"names":[]},"columns":[]})", "has version 2, this build reads version 1"},
      {R"({"version":1.5,"parameters":{"count":0,"names":[]},"columns":[]})", "has no `version`"},
      {R"({"version":1,"columns":[]})", "has no `parameters`"},
      {R"({"version":1,"parameters":{"count":-1,"names":[]},"columns":[]})", "`parameters.count` must be a whole number"},
      {R"({"version":1,"parameters":{"count":99999999999,"names":[]},"columns":[]})", "`parameters.count` must be a whole number"},
      {R"({"version":1,"parameters":{"count":2,"names":[null]},"columns":[]})", "array of `parameters.count` entries"},
      {R"({"version":1,"parameters":{"count":1,"names":[1]},"columns":[]})", "entries must be strings or null"},
      {R"({"version":1,"parameters":{"count":0,"names":[]},"columns":{}})", "`columns` must be an array"},
      {R"({"version":1,"parameters":{"count":0,"names":[]},"columns":[7]})", "column 0: must be an object"},
      {R"({"version":1,"parameters":{"count":0,"names":[]},"columns":[{"nullable":true}]})", "column 0: `name` must be a string"},
      {R"({"version":1,"parameters":{"count":0,"names":[]},"columns":[{"name":"a"}]})", "column 0: `nullable` must be a boolean"},
      {R"({"version":1,"parameters":{"count":0,"names":[]},"columns":[{"name":"a","nullable":true,"type":"i64; std::process::abort"}]})",
       "column 0: `type` names no known type"},
      {R"({"version":1,"parameters":{"count":0,"names":[]},"columns":[{"name":"a","nullable":true,"origin_table":3}]})",
       "column 0: `origin_table` must be a string or null"},
  };
  for (const Case& c : cases) {
    Result<Describe> r = read(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_TRUE(r.error().plain);
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.text << "\n" << r.error().message;
    EXPECT_NE(r.error().message.find("run `cargo kelp prepare`"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelp::drivers
