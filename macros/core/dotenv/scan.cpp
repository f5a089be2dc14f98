// dotenv/scan.cpp - the `.env` scanner: physical lines gathered into logical lines by a small
// quote-tracking state machine, then each logical line read as `[export] KEY = value`.
#include "dotenv/scan.h"

#include <cstddef>

#include "sys/env.h"
#include "base/optional.h"
#include "base/string_map.h"
#include "unicode/utf8.h"
#include "unicode/alphanumeric.h"

namespace kelp::dotenv {
namespace scan_detail {

constexpr std::size_t kSubstitutionBudget = std::size_t{1} << 20;

// The next character of valid UTF-8 `text` at `i`, advancing `i`.
char32_t next_char(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  return decode_utf8(text, i);
}

bool is_blank(char32_t c) { return c != '\n' && c != '\r' && is_whitespace(c); }

// Where a logical line stands at the end of a physical line.
enum class LineState { Complete, WhiteSpace, Escape, WeakOpen, WeakOpenEscape, StrongOpen, StrongOpenEscape };

// Runs `line` (one physical line, with its line feed) through the state machine from `state`.
// Sets `cut` to the offset of a `#` that follows whitespace outside quotes, where the logical
// line ends; a run of several whitespace characters counts as one.
LineState advance(LineState state, std::string_view line, std::size_t& cut) {
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t at = i;
    const char32_t c = next_char(line, i);
    switch (state) {
      case LineState::WhiteSpace:
        if (c == '#') {
          cut = at;
          return state;
        }
        [[fallthrough]];
      case LineState::Complete:
        state = is_blank(c)   ? LineState::WhiteSpace
                : c == '\\' ? LineState::Escape
                : c == '"'  ? LineState::WeakOpen
                : c == '\'' ? LineState::StrongOpen
                            : LineState::Complete;
        break;
      case LineState::Escape: state = LineState::Complete; break;
      case LineState::WeakOpen:
        state = c == '\\' ? LineState::WeakOpenEscape : c == '"' ? LineState::Complete : LineState::WeakOpen;
        break;
      case LineState::WeakOpenEscape: state = LineState::WeakOpen; break;
      case LineState::StrongOpen:
        state = c == '\\' ? LineState::StrongOpenEscape : c == '\'' ? LineState::Complete : LineState::StrongOpen;
        break;
      case LineState::StrongOpenEscape: state = LineState::StrongOpen; break;
    }
  }
  return state;
}

// True when `line` begins with `#` after leading whitespace: a comment line.
bool is_comment_line(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = next_char(line, i);
    if (!is_whitespace(c)) return c == '#';
  }
  return false;
}

// Reads one logical line as an entry, with the values of earlier entries for substitutions.
class LineReader {
 public:
  LineReader(std::string_view line, const StringMap<std::string>& known, std::size_t& budget)
      : line_(line), known_(known), budget_(budget) {}

  // False for a malformed line; true with no key for an empty or comment line.
  bool read(Optional<Entry>& entry) {
    skip_whitespace();
    if (at_end() || line_[pos_] == '#') return true;
    std::string key;
    if (!read_key(key)) return false;
    skip_whitespace();
    if (key == "export" && !at_end() && line_[pos_] == '=') {
      ++pos_;
    } else {
      if (key == "export") {
        if (!read_key(key)) return false;
        skip_whitespace();
      }
      if (at_end() || line_[pos_] != '=') return false;
      ++pos_;
    }
    skip_whitespace();
    std::string value;
    if (!at_end() && line_[pos_] != '#' && !read_value(value)) return false;
    entry = Entry{std::move(key), std::move(value)};
    return true;
  }

 private:
  [[nodiscard]] bool at_end() const { return pos_ == line_.size(); }

  void skip_whitespace() {
    while (!at_end()) {
      std::size_t next = pos_;
      if (!is_whitespace(next_char(line_, next))) return;
      pos_ = next;
    }
  }

  // An ASCII letter or `_`, then ASCII letters, digits, `_` and `.`.
  bool read_key(std::string& key) {
    auto is_start = [](char c) { return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };
    if (at_end() || !is_start(line_[pos_])) return false;
    const std::size_t start = pos_;
    while (!at_end() && (is_start(line_[pos_]) || (line_[pos_] >= '0' && line_[pos_] <= '9') || line_[pos_] == '.')) ++pos_;
    key.assign(line_.substr(start, pos_ - start));
    return true;
  }

  // Appends the replacement of `name`: the process environment's value, else an earlier
  // entry's, else nothing. False when the file's substitution budget would be exceeded.
  bool substitute(const std::string& name, std::string& out) {
    Optional<std::string> from_env = env(name);
    const std::string* text = from_env ? &*from_env : nullptr;
    if (text == nullptr) text = known_.find(name);
    if (text == nullptr) return true;
    if (text->size() > budget_) return false;
    budget_ -= text->size();
    out += *text;
    return true;
  }

  enum class Substitution { None, Name, BracedName };

  bool read_value(std::string& out) {
    bool single_quoted = false;
    bool double_quoted = false;
    bool escaped = false;
    bool expecting_end = false;
    Substitution substitution = Substitution::None;
    std::string name;
    while (!at_end()) {
      const char32_t c = next_char(line_, pos_);
      if (expecting_end) {
        // After an unquoted space or tab: only more of them, or a comment.
        if (c == ' ' || c == '\t') continue;
        if (c == '#') break;
        return false;
      }
      if (escaped) {
        if (c == '\\' || c == '\'' || c == '"' || c == '$' || c == ' ') append_utf8(out, c);
        else if (c == 'n') out += '\n';
        else return false;
        escaped = false;
      } else if (single_quoted) {
        if (c == '\'') single_quoted = false;
        else append_utf8(out, c);
      } else if (substitution == Substitution::BracedName) {
        if (c == '}') {
          substitution = Substitution::None;
          if (!substitute(name, out)) return false;
          name.clear();
        } else {
          append_utf8(name, c);
        }
      } else if (substitution == Substitution::Name) {
        if (is_alphanumeric(c)) {
          append_utf8(name, c);
        } else if (c == '{' && name.empty()) {
          substitution = Substitution::BracedName;
        } else {
          if (!substitute(name, out)) return false;
          name.clear();
          // The character after a name is taken literally, except another `$`.
          if (c == '$') {
            substitution = Substitution::Name;
          } else {
            substitution = Substitution::None;
            append_utf8(out, c);
          }
        }
      } else if (c == '$') {
        substitution = Substitution::Name;
      } else if (double_quoted) {
        if (c == '"') double_quoted = false;
        else if (c == '\\') escaped = true;
        else append_utf8(out, c);
      } else if (c == '\'') {
        single_quoted = true;
      } else if (c == '"') {
        double_quoted = true;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == ' ' || c == '\t') {
        expecting_end = true;
      } else {
        append_utf8(out, c);
      }
    }
    if (substitution == Substitution::BracedName || single_quoted || double_quoted) return false;
    return substitution != Substitution::Name || substitute(name, out);
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  const StringMap<std::string>& known_;
  std::size_t& budget_;
};

}  // namespace scan_detail

Vec<Entry> scan(std::string_view bytes) {
  using scan_detail::LineState;
  Vec<Entry> entries;
  StringMap<std::string> known;
  std::size_t budget = scan_detail::kSubstitutionBudget;
  std::string logical;
  LineState state = LineState::Complete;
  bool continuing = false;

  auto take_line = [&](std::string_view line) {
    Optional<Entry> entry;
    if (scan_detail::LineReader(line, known, budget).read(entry) && entry) {
      known.insert_or_assign(entry->key, entry->value);
      entries.push_back(std::move(*entry));
    }
  };

  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t newline = bytes.find('\n', pos);
    const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
    const std::string_view line = bytes.substr(pos, end - pos);
    pos = end;
    if (!is_valid_utf8(line)) {
      logical.clear();
      state = LineState::Complete;
      continuing = false;
      continue;
    }
    if (!continuing && scan_detail::is_comment_line(line)) continue;
    const std::size_t line_start = logical.size();
    logical.append(line);
    std::size_t cut = std::string_view::npos;
    state = scan_detail::advance(state, line, cut);
    if (cut != std::string_view::npos) {
      logical.resize(line_start + cut);
    } else if (state == LineState::Complete) {
      if (!logical.empty() && logical.back() == '\n') logical.pop_back();
      if (!logical.empty() && logical.back() == '\r') logical.pop_back();
    } else {
      continuing = true;
      continue;
    }
    take_line(logical);
    logical.clear();
    state = LineState::Complete;
    continuing = false;
  }
  // A file that ends inside a quoted section, or right after a backslash or whitespace,
  // leaves a malformed line: it gives nothing.
  return entries;
}

}  // namespace kelp::dotenv
