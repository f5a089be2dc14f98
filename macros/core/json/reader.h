// json/reader.h - the byte-level JSON reader shared by `parse` and the document readers:
// whitespace, scalars, strings, whole values (an explicit stack, no recursion), and errors
// positioned as line and column.
#ifndef KELP_JSON_READER_H
#define KELP_JSON_READER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/documents.h"
#include "json/value.h"

namespace kelp::json::detail {

inline constexpr int kDepthLimit = 128;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Skips spaces, tabs, line feeds and carriage returns; true when a byte follows.
  bool skip_whitespace();
  [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
  [[nodiscard]] char peek() const { return text_[pos_]; }
  void bump() { ++pos_; }
  [[nodiscard]] std::size_t pos() const { return pos_; }

  // `what` at the position after the bytes consumed so far.
  [[nodiscard]] JsonError error_here(std::string_view what) const { return error_at(pos_, what); }
  // `what` at the next byte (its line and 1-based column).
  [[nodiscard]] JsonError error_at_next(std::string_view what) const {
    return error_at(pos_ < text_.size() ? pos_ + 1 : pos_, what);
  }
  [[nodiscard]] JsonError error_at(std::size_t index, std::string_view what) const;

  // Enters a container whose opening bracket is next (not consumed); refuses one nesting level
  // too many. leave_container() undoes it when the container is closed.
  Result<Unit, JsonError> enter_container();
  void leave_container() { ++remaining_depth_; }

  // A string whose opening quote has been consumed; consumes the closing quote.
  Result<std::string, JsonError> read_string_body();
  // A number starting at the next byte ('-' or a digit); returns its text.
  Result<std::string_view, JsonError> read_number();
  // `rest` of a literal whose first byte has been consumed.
  Result<Unit, JsonError> read_literal_rest(std::string_view rest);
  // A whole value (after optional whitespace), any nesting, with no recursion.
  Result<Value, JsonError> read_value();
  // After the document: whitespace only.
  Result<Unit, JsonError> finish();
  // After an object key: optional whitespace and the colon.
  Result<Unit, JsonError> read_colon();

 private:
  Result<Unit, JsonError> read_escape(std::string& out);
  Result<unsigned, JsonError> read_hex4();

  std::string_view text_;
  std::size_t pos_ = 0;
  int remaining_depth_ = kDepthLimit;
};

// How serde-style messages name an unexpected value: "integer `5`", "floating point `1.5`",
// "boolean `true`", "null", "string \"x\"", "sequence", "map". `number` is valid JSON number
// text; a number too large for a double answers nothing (the caller reports it as out of range).
bool describe_number(std::string_view number, std::string& out);

}  // namespace kelp::json::detail

#endif
