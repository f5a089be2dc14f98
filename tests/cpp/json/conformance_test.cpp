// The JSON parsing conformance cases (tests/conformance/data/json/test_parsing): every y_ document is
// accepted and survives a round trip, every n_ document is refused with a positioned message,
// every i_ document gets an answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sys/fs.h"
#include "json/documents.h"
#include "support/json_test_data.h"

namespace kelp::json {
namespace {

TEST(JsonConformance, EveryCaseAnswersAsItsNameSays) {
  const std::string dir = kelp::testing::source_path("tests/conformance/data/json/test_parsing");
  auto reader = fs::DirectoryReader::open(dir);
  ASSERT_TRUE(reader.ok()) << dir << ": " << reader.error().display();
  std::vector<std::string> names;
  while (auto entry = reader->next()) {
    ASSERT_TRUE(entry->ok());
    if (entry->value().size() > 5 && entry->value().ends_with(".json")) names.push_back(entry->value());
  }
  std::sort(names.begin(), names.end());
  int counts[3] = {};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto bytes = fs::read_file(dir + "/" + name);
    ASSERT_TRUE(bytes.ok());
    auto value = parse(*bytes);
    switch (name[0]) {
      case 'y': {
        ++counts[0];
        ASSERT_TRUE(value.ok()) << value.error().message;
        auto again = parse(to_json(*value));
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_TRUE(*again == *value);
        break;
      }
      case 'n':
        ++counts[1];
        ASSERT_FALSE(value.ok());
        EXPECT_NE(value.error().message.find(" at line "), std::string::npos) << value.error().message;
        break;
      default:
        ++counts[2];
        break;
    }
  }
  EXPECT_GT(counts[0], 90);
  EXPECT_GT(counts[1], 180);
  EXPECT_GT(counts[2], 20);
}

}  // namespace
}  // namespace kelp::json
