// json/reader.h - the byte-level JSON reader shared by `parse` and the document readers:
// whitespace, scalars, strings, whole values (an explicit stack, no recursion) written into a
// document as nodes, and errors positioned as line and column.
//
// The core is built unoptimised, where every call and every Result costs: so the reader's
// steps answer true or false, the first failure is kept in the reader (take_error), and the
// per-byte helpers are inlined.
#ifndef KELP_JSON_READER_H
#define KELP_JSON_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/inline.h"
#include "json/documents.h"
#include "json/value.h"

namespace kelp::json::detail {

inline constexpr int kDepthLimit = 128;
// Node and text offsets are 32-bit: documents of 4 GiB or more are refused up front.
inline constexpr std::size_t kMaxDocumentSize = 0xFFFFFFFEu;
JsonError document_too_large();

// Bytes of a string's content in the document being built.
struct CharSpan {
  std::uint32_t start;
  std::uint32_t length;
};

class Reader {
 public:
  explicit Reader(std::string_view text);

  // Skips spaces, tabs, line feeds and carriage returns; true when a byte follows.
  KELP_INLINE bool skip_whitespace() {
    const char* p = p_;
    const char* const end = end_;
    while (p != end) {
      const char c = *p;
      if (c == '\n') {
        ++p;
        skip_indentation(p, end);
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++p;
      } else {
        p_ = p;
        return true;
      }
    }
    p_ = p;
    return false;
  }
  [[nodiscard]] bool at_end() const { return p_ == end_; }
  [[nodiscard]] char peek() const { return *p_; }
  void bump() { ++p_; }

  // Each records `what` as the failure and answers false: at the position after the bytes
  // consumed so far, or at the next byte (its line and 1-based column).
  bool fail_here(std::string_view what) { return fail_at(p_, what); }
  bool fail_at_next(std::string_view what) { return fail_at(p_ < end_ ? p_ + 1 : p_, what); }
  JsonError take_error() { return JsonError{std::move(error_)}; }

  // Enters a container whose opening bracket is next (not consumed); refuses one nesting level
  // too many. leave_container() undoes it when the container is closed.
  bool enter_container();
  void leave_container() { ++remaining_depth_; }

  // A string whose opening quote has been consumed, up to and including the closing quote; its
  // content is appended to the document's text.
  bool read_string_body(CharSpan& out);
  // A number starting at the next byte ('-' or a digit); gives its text in the input. One
  // without a finite double value is refused ("number out of range").
  bool read_number(std::string_view& out);
  // `rest` of a literal whose first byte has been consumed.
  bool read_literal_rest(const char* rest);
  // A whole value (after optional whitespace), appended to the document; gives its node.
  bool read_value(std::uint32_t& root);
  // A whole value (after optional whitespace) that nobody reads, checked for its syntax alone
  // and not kept, as serde_json skips a value it ignores (IgnoredAny): numbers of any size,
  // strings neither checked as UTF-8 nor for surrogate pairs, nesting of any depth, and the
  // messages and positions of serde_json's skipping (a comma before a closing bracket is
  // "expected value", an unfinished number "invalid number").
  bool skip_value();
  // After the document: whitespace only.
  bool finish();
  // After an object key: optional whitespace and the colon.
  KELP_INLINE bool read_colon() {
    if (!skip_whitespace()) return fail_at_next("EOF while parsing an object");
    if (*p_ != ':') return fail_at_next("expected `:`");
    ++p_;
    return true;
  }

  [[nodiscard]] std::string_view chars(CharSpan span) const { return std::string_view(doc_.chars + span.start, span.length); }
  // Drops from the document the text from `start` on (a key or string no longer needed).
  void truncate_chars(std::uint32_t start) { doc_.char_count = start; }

  // The document built; the reader is left with an empty one.
  Counted<const Document> take_document() { return Counted<const Document>::make(std::move(doc_)); }

 private:
  // The spaces that follow a line feed, eight at a time.
  KELP_INLINE static void skip_indentation(const char*& p, const char* end) {
    while (end - p >= 8) {
      std::uint64_t word;
      __builtin_memcpy(&word, p, 8);
      word ^= 0x2020202020202020ULL;
      if (word != 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        p += __builtin_ctzll(word) >> 3;
#endif
        return;
      }
      p += 8;
    }
  }
  KELP_INLINE std::uint32_t push_node(ValueKind kind, std::uint32_t start, std::uint32_t length) {
    if (doc_.node_count == doc_.node_capacity) grow_nodes();
    const std::uint32_t index = doc_.node_count++;
    Node& n = doc_.nodes[index];
    n.kind = kind;
    n.boolean = false;
    n.start = start;
    n.length = length;
    n.end = index + 1;
    return index;
  }
  void grow_nodes();
  // Room for `n` more bytes of text.
  KELP_INLINE void reserve_chars(std::size_t n) {
    if (doc_.char_capacity - doc_.char_count < n) grow_chars(n);
  }
  void grow_chars(std::size_t n);
  KELP_INLINE void append_chars(const char* p, std::size_t n) {
    reserve_chars(n);
    __builtin_memcpy(doc_.chars + doc_.char_count, p, n);
    doc_.char_count += static_cast<std::uint32_t>(n);
  }
  KELP_INLINE void put_char(char c) {
    reserve_chars(1);
    doc_.chars[doc_.char_count++] = c;
  }
  bool fail_at(const char* at, std::string_view what);
  bool read_escape();
  // skip_value's scalars: a number's digits after its optional '-', and a string after its
  // opening quote.
  bool skip_number_digits();
  bool skip_string_body();
  bool read_hex4(unsigned& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  int remaining_depth_ = kDepthLimit;
  Document doc_;
  std::string error_;
};

// How serde-style messages name a number found where another kind was expected: "integer `5`"
// or "floating point `1.5`". `number` is valid JSON number text; false for one too large for
// a double (read_number refuses those).
bool describe_number(std::string_view number, std::string& out);

}  // namespace kelp::json::detail

#endif
