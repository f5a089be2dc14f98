// A small JSON reader for the URL tests' data files: objects, arrays, strings (a lone
// surrogate escape reads as U+FFFD), true, false, null; numbers are kept as text.
#ifndef KELP_TESTS_URL_TEST_JSON_H
#define KELP_TESTS_URL_TEST_JSON_H

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace kelp::test_json {

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  std::string text;  // String and Number
  std::vector<Value> items;
  std::map<std::string, Value> members;

  bool has(const std::string& key) const { return kind == Object && members.count(key) != 0; }
  const Value& operator[](const std::string& key) const { return members.at(key); }
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}
  Value read() {
    Value v = value();
    ws();
    if (i_ != s_.size()) fail("trailing text");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("JSON: ") + what); }
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool eat(const char* word) {
    std::string w(word);
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  unsigned hex4() {
    if (i_ + 4 > s_.size()) fail("short \\u escape");
    unsigned v = std::stoul(s_.substr(i_, 4), nullptr, 16);
    i_ += 4;
    return v;
  }
  std::string string() {
    ++i_;  // opening quote
    std::string out;
    while (true) {
      if (i_ >= s_.size()) fail("unterminated string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(i_, 2, "\\u") == 0) {
            std::size_t save = i_;
            i_ += 2;
            unsigned lo = hex4();
            if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else i_ = save;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          append_utf8(out, cp);
          break;
        }
        default: out += e; break;
      }
    }
  }
  Value value() {
    ws();
    Value v;
    if (i_ >= s_.size()) fail("unexpected end");
    char c = s_[i_];
    if (c == '"') {
      v.kind = Value::String;
      v.text = string();
    } else if (c == '[') {
      v.kind = Value::Array;
      ++i_;
      ws();
      if (s_[i_] == ']') { ++i_; return v; }
      while (true) {
        v.items.push_back(value());
        ws();
        if (s_[i_] == ',') { ++i_; continue; }
        if (s_[i_] == ']') { ++i_; return v; }
        fail("expected , or ]");
      }
    } else if (c == '{') {
      v.kind = Value::Object;
      ++i_;
      ws();
      if (s_[i_] == '}') { ++i_; return v; }
      while (true) {
        ws();
        if (s_[i_] != '"') fail("expected key");
        std::string key = string();
        ws();
        if (s_[i_++] != ':') fail("expected :");
        v.members[key] = value();
        ws();
        if (s_[i_] == ',') { ++i_; continue; }
        if (s_[i_] == '}') { ++i_; return v; }
        fail("expected , or }");
      }
    } else if (eat("true")) {
      v.kind = Value::Bool;
      v.boolean = true;
    } else if (eat("false")) {
      v.kind = Value::Bool;
    } else if (eat("null")) {
      v.kind = Value::Null;
    } else {
      v.kind = Value::Number;
      while (i_ < s_.size() && std::string("+-0123456789.eE").find(s_[i_]) != std::string::npos) v.text += s_[i_++];
      if (v.text.empty()) fail("unexpected character");
    }
    return v;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

inline Value read_file(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  } else {
    throw std::runtime_error("cannot open " + path);
  }
  return Reader(text).read();
}

}  // namespace kelp::test_json

#endif
