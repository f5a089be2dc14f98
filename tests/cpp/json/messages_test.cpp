// JSON error messages and their positions: the shared table (tests/conformance/json_serde/cases.txt, whose
// messages tests/conformance/json_serde/run.sh holds to serde_json), values under ignored keys included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "unicode/debug_str.h"
#include "json/documents.h"
#include "support/json_test_data.h"

namespace kelp::json {
namespace {

std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    char c = field[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case 'x':
        out += static_cast<char>(std::stoi(std::string(field.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default: ADD_FAILURE() << "unknown escape \\" << c;
    }
  }
  return out;
}

template <class T>
std::string answer(const Result<T, JsonError>& result) {
  return result.ok() ? "ok" : result.error().message;
}

std::string answer(std::string_view reader, std::string_view document) {
  if (reader == "value") return answer(parse(document));
  if (reader == "offline") return answer(read_offline_query_data(document));
  if (reader == "metadata") return answer(read_workspace_root(document));
  ADD_FAILURE() << "unknown reader " << reader;
  return {};
}

TEST(JsonMessages, SameAsTheSharedTable) {
  auto table = fs::read_text_file(kelp::testing::source_path("tests/conformance/json_serde/cases.txt"));
  ASSERT_TRUE(table.ok()) << table.error().display();
  std::string_view rest = *table;
  int cases = 0;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string_view::npos) << line;
    std::string document = unescape(line.substr(tab1 + 1, tab2 - tab1 - 1));
    SCOPED_TRACE(std::string(line.substr(0, tab1)) + " " + debug_str(document));
    EXPECT_EQ(answer(line.substr(0, tab1), document), line.substr(tab2 + 1));
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace kelp::json
