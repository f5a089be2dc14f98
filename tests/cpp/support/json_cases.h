// Reads the conformance files of tests/conformance/data: a JSON array whose elements are comment strings or
// flat objects of strings, nulls, booleans and numbers. Strings come back as UTF-8, with a lone
// surrogate escape as U+FFFD (as a browser's string conversion does). Test-only and strict: any
// other shape fails the reading.
#ifndef KELP_TESTS_SUPPORT_JSON_CASES_H
#define KELP_TESTS_SUPPORT_JSON_CASES_H

#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "unicode/utf8.h"

namespace kelp::testing {

// One object: key to value; a JSON null is std::nullopt, a boolean or number its source text.
using JsonCase = std::map<std::string, std::optional<std::string>>;

class JsonCaseReader {
 public:
  explicit JsonCaseReader(std::string text) : s_(std::move(text)) {}

  // The objects of the array (comment strings skipped), or nullopt on a malformed file.
  std::optional<std::vector<JsonCase>> read() {
    std::vector<JsonCase> cases;
    ws();
    if (!eat('[')) return std::nullopt;
    ws();
    if (eat(']')) return cases;
    do {
      ws();
      if (peek() == '"') {
        if (!string()) return std::nullopt;
      } else {
        auto object = this->object();
        if (!object) return std::nullopt;
        cases.push_back(std::move(*object));
      }
      ws();
    } while (eat(','));
    if (!eat(']')) return std::nullopt;
    ws();
    if (i_ != s_.size()) return std::nullopt;
    return cases;
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }

  std::optional<JsonCase> object() {
    JsonCase out;
    if (!eat('{')) return std::nullopt;
    ws();
    if (eat('}')) return out;
    do {
      ws();
      auto key = string();
      ws();
      if (!key || !eat(':')) return std::nullopt;
      ws();
      if (peek() == '"') {
        auto value = string();
        if (!value) return std::nullopt;
        out[*key] = std::move(*value);
      } else if (s_.compare(i_, 4, "null") == 0) {
        i_ += 4;
        out[*key] = std::nullopt;
      } else {
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string_view("truefalse0123456789+-.eE").find(s_[i_]) != std::string::npos) ++i_;
        if (i_ == start) return std::nullopt;
        out[*key] = s_.substr(start, i_ - start);
      }
      ws();
    } while (eat(','));
    if (!eat('}')) return std::nullopt;
    return out;
  }

  std::optional<unsigned> hex4() {
    if (i_ + 4 > s_.size()) return std::nullopt;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') v |= static_cast<unsigned>((c | 0x20) - 'a' + 10);
      else return std::nullopt;
    }
    return v;
  }

  std::optional<std::string> string() {
    if (!eat('"')) return std::nullopt;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) return std::nullopt;
      const char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      const char e = s_[i_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          char32_t cp = *unit;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(i_, 2, "\\u") == 0) {
            const std::size_t save = i_;
            i_ += 2;
            auto low = hex4();
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            else i_ = save;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          append_utf8(out, cp);
          break;
        }
        default: return std::nullopt;
      }
    }
  }

  std::string s_;
  std::size_t i_ = 0;
};

// The cases of a file under tests/conformance/data, or nullopt when it cannot be read or parsed.
inline std::optional<std::vector<JsonCase>> read_json_cases(const std::string& relative_path) {
  std::ifstream in(std::string(KELP_SOURCE_DIR) + "/tests/conformance/data/" + relative_path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return JsonCaseReader(text.str()).read();
}

}  // namespace kelp::testing

#endif
