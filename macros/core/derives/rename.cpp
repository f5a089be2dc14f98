// derives/rename.cpp - whole-string case mapping, word splitting and word joining for rename_all.
#include "derives/rename.h"

#include "base/optional.h"
#include "unicode/unicode_case.h"
#include "unicode/utf8.h"
#include "base/vec.h"

namespace kelp {
namespace rename_detail {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

using CodePoints = Vec<char32_t>;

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

// Where a word ends, seen from one character and the next inside a piece.
enum class Cut { None, AfterCurrent, BeforeCurrent };

// The word-boundary rule, one step at a time: a cut after a lowercase letter followed by a
// capital, and before the last capital of a capital run followed by a lowercase letter.
// `mode` is the kind of the run so far.
Cut word_cut(Mode& mode, bool c_lower, bool c_upper, bool n_lower, bool n_upper) {
  Mode m = c_lower ? Mode::Lower : c_upper ? Mode::Upper : mode;
  if (m == Mode::Lower && n_upper) {
    mode = Mode::Boundary;
    return Cut::AfterCurrent;
  }
  if (mode == Mode::Upper && c_upper && n_lower) {
    mode = Mode::Boundary;
    return Cut::BeforeCurrent;
  }
  mode = m;
  return Cut::None;
}

// Cuts at non-alphanumeric characters, then splits each piece at lower-to-upper steps and
// before the last capital of a capital run that is followed by a lowercase letter.
Vec<Word> split_words(const CodePoints& cps) {
  Vec<Word> words;
  words.reserve(cps.size());  // never more words than code points: one allocation
  std::size_t i = 0;
  while (i < cps.size()) {
    if (!is_alphanumeric(cps[i])) { ++i; continue; }
    std::size_t piece_end = i;
    while (piece_end < cps.size() && is_alphanumeric(cps[piece_end])) ++piece_end;
    Mode mode = Mode::Boundary;
    std::size_t word_begin = i;
    for (std::size_t k = i; k + 1 < piece_end; ++k) {
      char32_t c = cps[k], n = cps[k + 1];
      Cut cut = word_cut(mode, is_lowercase(c), is_uppercase(c), is_lowercase(n), is_uppercase(n));
      if (cut == Cut::None) continue;
      const std::size_t end = cut == Cut::AfterCurrent ? k + 1 : k;
      words.push_back({word_begin, end});
      word_begin = end;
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
  out.reserve(2 * cps.size());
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

// The same conversions for a name made only of ASCII characters (nearly every Rust name),
// on bytes: no code point buffer, no Unicode tables. It gives what the general path gives.
bool ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool ascii_alphanumeric(char c) { return ascii_lower(c) || ascii_upper(c) || (c >= '0' && c <= '9'); }
char to_lower_ascii(char c) { return ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper_ascii(char c) { return ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Appends the word text[begin, end) rendered in `style`; `first` is whether it is the first word.
void render_ascii_word(const char* text, std::size_t begin, std::size_t end, Style style, bool first,
                       std::string& out) {
  bool capitalize = style == Style::Pascal || (style == Style::Camel && !first);
  for (std::size_t k = begin; k < end; ++k) {
    char c = text[k];
    if (style == Style::Upper || (capitalize && k == begin)) out += to_upper_ascii(c);
    else out += to_lower_ascii(c);
  }
}

std::string join_ascii_words(std::string_view name, Style style, std::string_view separator) {
  const char* text = name.data();
  const std::size_t size = name.size();
  std::string out;
  out.reserve(2 * size);
  bool first = true;
  auto emit = [&](std::size_t begin, std::size_t end) {
    if (!first) out += separator;
    render_ascii_word(text, begin, end, style, first, out);
    first = false;
  };
  std::size_t i = 0;
  while (i < size) {
    if (!ascii_alphanumeric(text[i])) {
      ++i;
      continue;
    }
    std::size_t piece_end = i;
    while (piece_end < size && ascii_alphanumeric(text[piece_end])) ++piece_end;
    Mode mode = Mode::Boundary;
    std::size_t word_begin = i;
    for (std::size_t k = i; k + 1 < piece_end; ++k) {
      char c = text[k], n = text[k + 1];
      Cut cut = word_cut(mode, ascii_lower(c), ascii_upper(c), ascii_lower(n), ascii_upper(n));
      if (cut == Cut::None) continue;
      const std::size_t end = cut == Cut::AfterCurrent ? k + 1 : k;
      emit(word_begin, end);
      word_begin = end;
    }
    emit(word_begin, piece_end);
    i = piece_end;
  }
  return out;
}

std::string rename_ascii(std::string_view name, RenameConvention convention) {
  std::string out;
  switch (convention) {
    case RenameConvention::LowerCase:
      out.reserve(name.size());
      for (char c : name) out += to_lower_ascii(c);
      return out;
    case RenameConvention::UpperCase:
      out.reserve(name.size());
      for (char c : name) out += to_upper_ascii(c);
      return out;
    case RenameConvention::SnakeCase: return join_ascii_words(name, Style::Lower, "_");
    case RenameConvention::ScreamingSnakeCase: return join_ascii_words(name, Style::Upper, "_");
    case RenameConvention::KebabCase: return join_ascii_words(name, Style::Lower, "-");
    case RenameConvention::CamelCase: return join_ascii_words(name, Style::Camel, "");
    case RenameConvention::PascalCase: return join_ascii_words(name, Style::Pascal, "");
  }
  return std::string(name);
}

}  // namespace rename_detail

using rename_detail::CodePoints;
using rename_detail::Style;

Optional<RenameConvention> parse_rename_convention(std::string_view attribute_value) {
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
  if (rename_detail::is_ascii(name)) return rename_detail::rename_ascii(name, convention);
  CodePoints cps = rename_detail::decode(name);
  switch (convention) {
    case RenameConvention::LowerCase: return rename_detail::whole_lower(cps);
    case RenameConvention::UpperCase: return rename_detail::whole_upper(cps);
    case RenameConvention::SnakeCase: return rename_detail::join_words(cps, Style::Lower, "_");
    case RenameConvention::ScreamingSnakeCase: return rename_detail::join_words(cps, Style::Upper, "_");
    case RenameConvention::KebabCase: return rename_detail::join_words(cps, Style::Lower, "-");
    case RenameConvention::CamelCase: return rename_detail::join_words(cps, Style::Camel, "");
    case RenameConvention::PascalCase: return rename_detail::join_words(cps, Style::Pascal, "");
  }
  return std::string(name);
}

}  // namespace kelp
