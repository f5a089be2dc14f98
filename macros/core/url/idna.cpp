// url/idna.cpp - domain to ASCII: map each code point, normalise to NFC, split into labels,
// decode `xn--` labels, check every label (and the right-to-left rules across the domain), then
// encode the labels that are not ASCII.
#include "url/idna.h"

#include <cstdint>

#include "unicode/utf8.h"
#include "url/code_points.h"
#include "url/idna_tables.h"
#include "url/punycode.h"
#include "url/unicode_normalize.h"

namespace kelp::idna {
namespace idna_detail {

namespace t = kelp::idna_tables;

constexpr char32_t kZwnj = 0x200C, kZwj = 0x200D;

struct Mapping {
  t::MapStatus status;
  std::u32string_view text;  // the replacement of a mapped code point
};

Mapping look_up(char32_t c) {
  const std::size_t run = t::find_run(t::kMapRuns, t::kMapRunsSize, (c << 2) | 3);
  const auto status = static_cast<t::MapStatus>(t::kMapRuns[run] & 3);
  if (status != t::kMapped) return {status, {}};
  const std::uint16_t index = t::kMapTextIndex[run];
  const std::size_t begin = t::kMapTextOffsets[index];
  return {status, std::u32string_view(t::kMapText + begin, t::kMapTextOffsets[index + 1] - begin)};
}

using t::properties;

t::BidiGroup bidi_group(std::uint16_t props) { return static_cast<t::BidiGroup>(props & 7); }
t::JoiningType joining_type(std::uint16_t props) { return static_cast<t::JoiningType>((props >> 3) & 7); }

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::u32string_view label) {
  for (char32_t c : label)
    if (c >= 0x80) return false;
  return true;
}

// Calls `each(label)` for the labels of `text` between dots (an empty text is one empty label);
// stops at the first false.
template <class Each>
bool for_each_label(std::u32string_view text, Each each) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find(U'.', start);
    const std::size_t end = dot == std::u32string_view::npos ? text.size() : dot;
    if (!each(text.substr(start, end - start))) return false;
    if (dot == std::u32string_view::npos) return true;
    start = dot + 1;
  }
}

// A zero width non-joiner or joiner at `i` is allowed after a virama; a non-joiner also between
// a left- or dual-joining and a right- or dual-joining letter, with transparent ones between.
bool joiner_allowed(std::u32string_view label, std::size_t i) {
  if (i > 0 && (properties(label[i - 1]) & t::kViramaBit)) return true;
  if (label[i] == kZwj) return false;
  std::size_t before = i;
  while (before > 0 && joining_type(properties(label[before - 1])) == t::kJoinT) --before;
  if (before == 0) return false;
  const t::JoiningType left = joining_type(properties(label[before - 1]));
  if (left != t::kJoinL && left != t::kJoinD) return false;
  std::size_t after = i + 1;
  while (after < label.size() && joining_type(properties(label[after])) == t::kJoinT) ++after;
  if (after == label.size()) return false;
  const t::JoiningType right = joining_type(properties(label[after]));
  return right == t::kJoinR || right == t::kJoinD;
}

struct LabelCheck {
  bool ok = true;
  DomainError error = DomainError::Label;
  bool right_to_left = false;  // holds an R, AL or AN code point
};

// The validity rules of one label. `check_status`: the label's code points may not all be valid
// (it was decoded, or normalisation changed the domain), so their mapping status is checked.
LabelCheck check_label(std::u32string_view label, bool check_status, bool strict) {
  LabelCheck check;
  auto failed = [&](DomainError error) {
    check.ok = false;
    check.error = error;
    return check;
  };
  if (starts_with_ace_prefix(label)) return failed(DomainError::Label);
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c < 0x80) {
      if (c == '.') return failed(DomainError::Label);
      const bool ldh = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (strict && !ldh) return failed(DomainError::Disallowed);
      if (c >= 'A' && c <= 'Z') return failed(DomainError::Disallowed);
      continue;
    }
    if (check_status && look_up(c).status != t::kValid) return failed(DomainError::Disallowed);
    const std::uint16_t props = properties(c);
    if (i == 0 && (props & t::kMarkBit)) return failed(DomainError::Label);
    const t::BidiGroup group = bidi_group(props);
    if (group == t::kBidiRAL || group == t::kBidiAN) check.right_to_left = true;
    if ((c == kZwnj || c == kZwj) && !joiner_allowed(label, i)) return failed(DomainError::Joiner);
  }
  return check;
}

// The right-to-left rules for one label of a domain that holds right-to-left text.
bool bidi_allowed(std::u32string_view label) {
  if (label.empty()) return true;
  const t::BidiGroup first = bidi_group(properties(label[0]));
  if (first != t::kBidiL && first != t::kBidiRAL) return false;
  const bool rtl = first == t::kBidiRAL;
  bool has_en = false, has_an = false;
  t::BidiGroup last = first;  // the last group other than NSM
  for (char32_t c : label) {
    const t::BidiGroup g = bidi_group(properties(c));
    switch (g) {
      case t::kBidiL:
        if (rtl) return false;
        break;
      case t::kBidiRAL:
        if (!rtl) return false;
        break;
      case t::kBidiAN:
        if (!rtl) return false;
        has_an = true;
        break;
      case t::kBidiEN: has_en = true; break;
      case t::kBidiNSM: continue;
      case t::kBidiNeutral: break;
      default: return false;
    }
    last = g;
  }
  if (rtl) return (last == t::kBidiRAL || last == t::kBidiEN || last == t::kBidiAN) && !(has_en && has_an);
  return last == t::kBidiL || last == t::kBidiEN;
}

bool is_ldh(std::u32string_view label) {
  for (char32_t c : label)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// A domain with right-to-left text: every label keeps the right-to-left rules, except that a
// label of ASCII letters, digits and hyphens may stand as it is, unless it starts with a digit
// and comes after a right-to-left label (such a digit would be shown as part of that label).
bool bidi_domain_allowed(std::u32string_view labels) {
  bool after_rtl = false;
  return for_each_label(labels, [&](std::u32string_view label) {
    if (!label.empty() && is_ldh(label)) return !(after_rtl && label[0] >= '0' && label[0] <= '9');
    if (!bidi_allowed(label)) return false;
    if (!label.empty() && bidi_group(properties(label[0])) == t::kBidiRAL) after_rtl = true;
    return true;
  });
}

// Strict length limits: 1 to 253 bytes in all and 1 to 63 a label, a trailing root dot aside.
bool dns_length_ok(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  if (domain.empty() || domain.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
    if (end == start || end - start > 63) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// ASCII without an `xn--` label: the result is the domain in lower case. (Raw pointers: this
// runs for every host and the core is often built unoptimised.)
bool is_plain_ascii(std::string_view domain) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(domain.data());
  const unsigned char* end = p + domain.size();
  bool label_start = true;
  for (; p != end; ++p) {
    if (*p >= 0x80) return false;
    if (label_start && end - p >= 4 && (p[0] | 0x20) == 'x' && (p[1] | 0x20) == 'n' && p[2] == '-' && p[3] == '-')
      return false;
    label_start = *p == '.';
  }
  return true;
}

}  // namespace idna_detail

Result<std::string, DomainError> domain_to_ascii(std::string_view domain, bool be_strict) {
  using namespace idna_detail;
  if (!be_strict && is_plain_ascii(domain)) {
    if (domain.empty()) return DomainError::Empty;
    std::string lower(domain);
    for (char *p = lower.data(), *end = p + lower.size(); p != end; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
    return lower;
  }

  // Map, writing into a buffer that always has room for one code point per byte still to read,
  // grown for replacements longer than their code point: per-character appends cost much
  // unoptimised.
  CodePoints mapped;
  mapped.resize(domain.size());
  std::size_t length = 0;
  bool replaced = false;  // a code point was replaced by the mapping
  for (std::size_t i = 0; i < domain.size();) {
    const char32_t c = decode_utf8(domain, i);
    if (c == kInvalidCodePoint) return DomainError::InvalidUtf8;
    if (c < 0x80) {
      mapped[length++] = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
      continue;
    }
    const Mapping m = look_up(c);
    switch (m.status) {
      case t::kValid: mapped[length++] = c; break;
      case t::kMapped: {
        // Room for the replacement and for one code point per byte still to read.
        const std::size_t need = length + m.text.size() + (domain.size() - i);
        if (need > mapped.size()) mapped.resize(need > 2 * mapped.size() ? need : 2 * mapped.size());
        for (std::size_t k = 0; k < m.text.size(); ++k) mapped[length + k] = m.text[k];
        length += m.text.size();
        replaced = true;
        break;
      }
      case t::kIgnored: break;
      case t::kDisallowed: return DomainError::Disallowed;
    }
  }
  mapped.resize(length);

  // Normalise, then decode and check each label; `labels` holds the decoded labels, dot-separated.
  // Each label's code points are checked against the mapping again unless all of them are known
  // valid: taken unchanged from the input.
  const bool changed = unicode::normalize_nfc(mapped) || replaced;
  const std::u32string_view normalized = view(mapped);
  CodePoints labels;
  labels.reserve(normalized.size());
  bool right_to_left = false;
  DomainError error = DomainError::Label;
  bool first = true;
  const bool labels_ok = for_each_label(normalized, [&](std::u32string_view label) {
    if (!first) labels.push_back(U'.');
    first = false;
    bool decoded = false;
    if (starts_with_ace_prefix(label)) {
      std::string ace(label.size() - 4, '\0');
      for (std::size_t k = 4; k < label.size(); ++k) {
        if (label[k] >= 0x80) {
          error = DomainError::Punycode;
          return false;
        }
        ace[k - 4] = static_cast<char>(label[k]);
      }
      const std::size_t begin = labels.size();
      if (!punycode::decode(ace, labels) || is_ascii(view(labels).substr(begin))) {
        error = DomainError::Punycode;
        return false;
      }
      label = view(labels).substr(begin);
      if (!unicode::is_nfc(label)) return false;
      decoded = true;
    }
    const LabelCheck check = check_label(label, decoded || changed, be_strict);
    if (!check.ok) {
      error = check.error;
      return false;
    }
    right_to_left = right_to_left || check.right_to_left;
    if (!decoded) append(labels, label);
    return true;
  });
  if (!labels_ok) return error;
  if (right_to_left && !bidi_domain_allowed(view(labels))) return DomainError::Bidi;

  // Encode.
  std::string ascii;
  ascii.reserve(labels.size() + 16);
  bool first_out = true;
  const bool encoded = for_each_label(view(labels), [&](std::u32string_view label) {
    if (!first_out) ascii += '.';
    first_out = false;
    if (is_ascii(label)) {
      const std::size_t at = ascii.size();
      ascii.resize(at + label.size());
      for (std::size_t k = 0; k < label.size(); ++k) ascii[at + k] = static_cast<char>(label[k]);  // ASCII code points
      return true;
    }
    ascii += "xn--";
    return punycode::encode(label, ascii);
  });
  if (!encoded) return DomainError::Punycode;
  if (be_strict && !dns_length_ok(ascii)) return DomainError::Length;
  if (ascii.empty()) return DomainError::Empty;
  return ascii;
}

const char* describe(DomainError error) {
  switch (error) {
    case DomainError::InvalidUtf8: return "not valid UTF-8";
    case DomainError::Disallowed: return "a code point not allowed in domain names";
    case DomainError::Punycode: return "invalid Punycode";
    case DomainError::Label: return "a label that breaks the label rules";
    case DomainError::Bidi: return "a label that breaks the right-to-left rules";
    case DomainError::Joiner: return "a zero width joiner out of context";
    case DomainError::Length: return "a label or domain of invalid length";
    case DomainError::Empty: return "an empty domain";
  }
  return "invalid domain";
}

}  // namespace kelp::idna
