// tests/cpp/support/test_attr_input.h - shared fixture of the test attribute's tests: argument tokens and a function item lexed with
// source positions into one span table, and the source text an error points at.
#ifndef KELP_TESTS_SUPPORT_TEST_ATTR_INPUT_H
#define KELP_TESTS_SUPPORT_TEST_ATTR_INPUT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/result.h"
#include "source_map.h"
#include "syntax/item_fn.h"
#include "tokens/lexer.h"
#include "tokens/token.h"

namespace kelp::testing {

// `args` and `item` as the compiler hands them to the attribute; the item is parsed as a
// function when it is given and `parse` is set.
class AttrInput {
 public:
  explicit AttrInput(std::string args, std::string item = "", bool parse = true)
      : args_text_(std::move(args)), item_text_(std::move(item)) {
    args_ = lex_text(args_text_);
    args_spans_ = map_.size();
    item_ = lex_text(item_text_);
    if (item_text_.empty() || !parse) return;
    Result<syntax::ItemFn> parsed = syntax::parse_item_fn(item_);
    if (!parsed) {
      ADD_FAILURE() << "item does not parse: " << parsed.error().message << " in: " << item_text_;
      return;
    }
    function_ = std::make_unique<syntax::ItemFn>(std::move(parsed).value());
  }
  AttrInput(const AttrInput&) = delete;
  AttrInput& operator=(const AttrInput&) = delete;

  [[nodiscard]] const TokenStream& args() const { return args_; }
  [[nodiscard]] const TokenStream& item() const { return item_; }
  [[nodiscard]] const syntax::ItemFn& function() const { return *function_; }
  [[nodiscard]] bool ok() const { return function_ != nullptr; }

  // The text a span points at, in the arguments or in the item.
  [[nodiscard]] std::string text_of(SpanId span) const {
    if (span == kCallSite) return "<call site>";
    const std::string& text = span <= args_spans_ ? args_text_ : item_text_;
    SourceRange r = map_.range(span, static_cast<std::uint32_t>(text.size()));
    return text.substr(r.begin, r.end - r.begin);
  }
  // From the start span's first byte to the end span's last byte.
  [[nodiscard]] std::string covered(const Error& e) const {
    if (e.start == kCallSite && e.end == kCallSite) return "<call site>";
    if ((e.start <= args_spans_) != (e.end <= args_spans_)) return "<spans in two texts>";
    const std::string& text = e.start <= args_spans_ ? args_text_ : item_text_;
    SourceRange a = map_.range(e.start, static_cast<std::uint32_t>(text.size()));
    SourceRange b = map_.range(e.end, static_cast<std::uint32_t>(text.size()));
    if (b.end < a.begin) return "<reversed span>";
    return text.substr(a.begin, b.end - a.begin);
  }

 private:
  TokenStream lex_text(const std::string& text) {
    LexOptions options;
    options.map = &map_;
    Result<TokenStream> lexed = lex(text, options);
    if (!lexed) {
      ADD_FAILURE() << "does not lex: " << lexed.error().message << " in: " << text;
      return TokenStream();
    }
    return std::move(lexed).value();
  }

  std::string args_text_, item_text_;
  SourceMap map_;
  std::size_t args_spans_ = 0;
  TokenStream args_, item_;
  std::unique_ptr<syntax::ItemFn> function_;
};

}  // namespace kelp::testing

#endif
