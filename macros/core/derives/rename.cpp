// derives/rename.cpp - whole-string case mapping, word splitting and word joining for rename_all.
#include "derives/rename.h"

#include <vector>

#include "base/unicode_case.h"
#include "base/utf8.h"

namespace kelp {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

using CodePoints = std::vector<char32_t>;

CodePoints decode(std::string_view text) {
  CodePoints cps;
  cps.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = decode_utf8(text, i);
    cps.push_back(cp == kInvalidCodePoint ? 0xFFFD : cp);
  }
  return cps;
}

// Final_Sigma: a cased letter precedes and none follows, skipping case-ignorable characters.
bool is_final_sigma(const CodePoints& cps, std::size_t i) {
  bool cased_before = false;
  for (std::size_t k = i; k-- > 0;) {
    if (is_case_ignorable(cps[k])) continue;
    cased_before = is_cased(cps[k]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = i + 1; k < cps.size(); ++k) {
    if (is_case_ignorable(cps[k])) continue;
    return !is_cased(cps[k]);
  }
  return true;
}

std::string whole_lower(const CodePoints& cps) {
  std::string out;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] == kCapitalSigma) append_utf8(out, is_final_sigma(cps, i) ? kFinalSigma : kSmallSigma);
    else to_lower_full(cps[i], out);
  }
  return out;
}

std::string whole_upper(const CodePoints& cps) {
  std::string out;
  for (char32_t c : cps) to_upper_full(c, out);
  return out;
}

struct Word {
  std::size_t begin, end;  // code point indices, end exclusive, never empty
};

enum class Mode { Boundary, Lower, Upper };

// Cuts at non-alphanumeric characters, then splits each piece at lower-to-upper steps and
// before the last capital of a capital run that is followed by a lowercase letter.
std::vector<Word> split_words(const CodePoints& cps) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < cps.size()) {
    if (!is_alphanumeric(cps[i])) { ++i; continue; }
    std::size_t piece_end = i;
    while (piece_end < cps.size() && is_alphanumeric(cps[piece_end])) ++piece_end;
    Mode mode = Mode::Boundary;
    std::size_t word_begin = i;
    for (std::size_t k = i; k + 1 < piece_end; ++k) {
      char32_t c = cps[k], n = cps[k + 1];
      bool c_upper = is_uppercase(c);
      Mode m = is_lowercase(c) ? Mode::Lower : c_upper ? Mode::Upper : mode;
      if (m == Mode::Lower && is_uppercase(n)) {
        words.push_back({word_begin, k + 1});
        word_begin = k + 1;
        mode = Mode::Boundary;
      } else if (mode == Mode::Upper && c_upper && is_lowercase(n)) {
        words.push_back({word_begin, k});
        word_begin = k;
        mode = Mode::Boundary;
      } else {
        mode = m;
      }
    }
    words.push_back({word_begin, piece_end});
    i = piece_end;
  }
  return words;
}

// Lowercase rendering of cps[from, w.end); a capital sigma ending the word becomes final.
void render_lower(const CodePoints& cps, Word w, std::size_t from, std::string& out) {
  for (std::size_t k = from; k < w.end; ++k) {
    if (cps[k] == kCapitalSigma && k + 1 == w.end) append_utf8(out, kFinalSigma);
    else to_lower_full(cps[k], out);
  }
}

void render_upper(const CodePoints& cps, Word w, std::string& out) {
  for (std::size_t k = w.begin; k < w.end; ++k) to_upper_full(cps[k], out);
}

void render_capitalized(const CodePoints& cps, Word w, std::string& out) {
  to_upper_full(cps[w.begin], out);
  render_lower(cps, w, w.begin + 1, out);
}

enum class Style { Lower, Upper, Camel, Pascal };

std::string join_words(const CodePoints& cps, Style style, std::string_view separator) {
  std::string out;
  bool first = true;
  for (Word w : split_words(cps)) {
    if (!first) out += separator;
    switch (style) {
      case Style::Lower: render_lower(cps, w, w.begin, out); break;
      case Style::Upper: render_upper(cps, w, out); break;
      case Style::Camel:
        if (first) render_lower(cps, w, w.begin, out);
        else render_capitalized(cps, w, out);
        break;
      case Style::Pascal: render_capitalized(cps, w, out); break;
    }
    first = false;
  }
  return out;
}

}  // namespace

std::optional<RenameConvention> parse_rename_convention(std::string_view attribute_value) {
  struct Entry {
    std::string_view value;
    RenameConvention convention;
  };
  static constexpr Entry kEntries[] = {
      {"lowercase", RenameConvention::LowerCase},
      {"snake_case", RenameConvention::SnakeCase},
      {"UPPERCASE", RenameConvention::UpperCase},
      {"SCREAMING_SNAKE_CASE", RenameConvention::ScreamingSnakeCase},
      {"kebab-case", RenameConvention::KebabCase},
      {"camelCase", RenameConvention::CamelCase},
      {"PascalCase", RenameConvention::PascalCase},
  };
  for (const Entry& e : kEntries)
    if (e.value == attribute_value) return e.convention;
  return std::nullopt;
}

std::string rename_all(std::string_view name, RenameConvention convention) {
  CodePoints cps = decode(name);
  switch (convention) {
    case RenameConvention::LowerCase: return whole_lower(cps);
    case RenameConvention::UpperCase: return whole_upper(cps);
    case RenameConvention::SnakeCase: return join_words(cps, Style::Lower, "_");
    case RenameConvention::ScreamingSnakeCase: return join_words(cps, Style::Upper, "_");
    case RenameConvention::KebabCase: return join_words(cps, Style::Lower, "-");
    case RenameConvention::CamelCase: return join_words(cps, Style::Camel, "");
    case RenameConvention::PascalCase: return join_words(cps, Style::Pascal, "");
  }
  return std::string(name);
}

}  // namespace kelp
