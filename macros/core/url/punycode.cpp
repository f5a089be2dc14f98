// url/punycode.cpp - RFC 3492 with the standard parameters. The textbook loops are quadratic
// (decoding inserts into the middle of the output, encoding rescans the input once per distinct
// code point): they serve labels up to kShortLabel long, where that costs less than any set-up;
// longer ones use a Fenwick tree over positions, which answers the same questions in log time.
#include "url/punycode.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "base/sort.h"
#include "base/vec.h"

namespace kelp::punycode {
namespace punycode_detail {

constexpr std::uint64_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint64_t kInitialBias = 72, kInitialN = 0x80;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kShortLabel = 256;

std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint64_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::uint64_t threshold(std::uint64_t k, std::uint64_t bias) {
  return k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
}

int digit_value(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return -1;
}

char digit_char(std::uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Counts over positions 0..n-1: add one at a position, count those before a position, and find
// the position of the k-th counted one.
class Fenwick {
 public:
  explicit Fenwick(std::size_t n) { tree_.resize(n + 1); }  // all zero
  void add(std::size_t pos, int value) {
    for (std::size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += value;
  }
  std::uint64_t count_before(std::size_t pos) const {
    std::uint64_t sum = 0;
    for (std::size_t i = pos; i > 0; i -= i & (~i + 1)) sum += static_cast<std::uint64_t>(tree_[i]);
    return sum;
  }
  // Position of the (k+1)-th counted one (k counted ones before it); the tree holds more than k.
  std::size_t find(std::uint64_t k) const {
    std::size_t pos = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step < tree_.size() && static_cast<std::uint64_t>(tree_[pos + step]) <= k) {
        pos += step;
        k -= static_cast<std::uint64_t>(tree_[pos]);
      }
    }
    return pos;
  }

 private:
  Vec<std::int64_t> tree_;
};

// A code point and a position in a label: an insertion while decoding, a code point to encode.
struct Placed {
  char32_t code_point;
  std::uint64_t position;
};

bool is_scalar_above_ascii(std::uint64_t n) { return n >= 0x80 && n <= 0x10FFFF && (n < 0xD800 || n > 0xDFFF); }

}  // namespace punycode_detail

bool decode(std::string_view input, CodePoints& out) {
  using namespace punycode_detail;
  const std::size_t delimiter = input.rfind('-');
  const std::size_t basic_len = delimiter == std::string_view::npos ? 0 : delimiter;
  for (std::size_t k = 0; k < basic_len; ++k)
    if (static_cast<unsigned char>(input[k]) >= 0x80) return false;

  // A short label is built by insertion; for a long one each insertion is kept (the code point
  // and its position in the output as it was then) and placed at the end.
  const bool short_label = input.size() <= kShortLabel;
  CodePoints result;
  if (short_label) {
    result.reserve(basic_len);
    for (std::size_t k = 0; k < basic_len; ++k) result.push_back(static_cast<unsigned char>(input[k]));
  }
  Vec<Placed> inserts;
  std::size_t decoded = 0;
  std::uint64_t n = kInitialN, i = 0, bias = kInitialBias;
  std::size_t pos = delimiter == std::string_view::npos ? 0 : delimiter + 1;
  while (pos < input.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint64_t k = kBase;; k += kBase) {
      if (pos >= input.size()) return false;
      const int digit = digit_value(input[pos++]);
      if (digit < 0) return false;
      const std::uint64_t d = static_cast<std::uint64_t>(digit);
      if (d > (kMax - i) / w) return false;
      i += d * w;
      const std::uint64_t t = threshold(k, bias);
      if (d < t) break;
      if (w > kMax / (kBase - t)) return false;
      w *= kBase - t;
    }
    const std::uint64_t length = basic_len + decoded + 1;
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > 0x10FFFF - n) return false;
    n += i / length;
    i %= length;
    if (!is_scalar_above_ascii(n)) return false;
    if (short_label) result.insert(i, static_cast<char32_t>(n));
    else inserts.push_back({static_cast<char32_t>(n), i});
    ++decoded;
    ++i;
  }
  if (short_label) {
    append(out, view(result));
    return true;
  }

  // Place the insertions from the last: each takes the free slot its position names; the basic
  // code points fill the slots left over (still 0, as an inserted code point is above ASCII), in order.
  const std::size_t total = basic_len + inserts.size();
  result.resize(total);  // all 0
  Fenwick free_slots(total);
  for (std::size_t s = 0; s < total; ++s) free_slots.add(s, 1);
  for (std::size_t k = inserts.size(); k-- > 0;) {
    const std::size_t slot = free_slots.find(inserts[k].position);
    result[slot] = inserts[k].code_point;
    free_slots.add(slot, -1);
  }
  std::size_t next_basic = 0;
  for (std::size_t s = 0; s < total; ++s)
    if (result[s] == U'\0') result[s] = static_cast<unsigned char>(input[next_basic++]);
  append(out, view(result));
  return true;
}

namespace punycode_detail {

// Appends the variable-length integer `q` and returns the next bias.
std::uint64_t put_delta(std::uint64_t delta, std::uint64_t bias, std::uint64_t points, bool first, std::string& out) {
  std::uint64_t q = delta;
  for (std::uint64_t k = kBase;; k += kBase) {
    const std::uint64_t t = threshold(k, bias);
    if (q < t) break;
    out += digit_char(t + (q - t) % (kBase - t));
    q = (q - t) / (kBase - t);
  }
  out += digit_char(q);
  return adapt(delta, points, first);
}

// The textbook loop: one pass over the label per distinct code point.
bool encode_short(std::u32string_view input, std::uint64_t basic, std::string& out) {
  std::uint64_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
  while (handled < input.size()) {
    char32_t m = 0x10FFFF;
    for (char32_t c : input)
      if (c >= n && c < m) m = c;
    if ((m - n) > (kMax - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n && ++delta == 0) return false;
      if (c == n) {
        bias = put_delta(delta, bias, handled + 1, handled == basic, out);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return true;
}

// The same output, counting the code points below the current one through a Fenwick tree.
bool encode_long(std::u32string_view input, std::uint64_t basic, std::string& out) {
  // The non-basic code points by value, then position: the order in which they are encoded.
  Vec<Placed> pending;
  pending.reserve(input.size() - basic);
  for (std::size_t p = 0; p < input.size(); ++p)
    if (input[p] >= 0x80) pending.push_back({input[p], p});
  // Stable by value: positions were pushed in increasing order.
  stable_sort(pending, [](const Placed& a, const Placed& b) { return a.code_point < b.code_point; });

  // Positions holding a code point below the one being encoded.
  Fenwick below(input.size());
  for (std::size_t p = 0; p < input.size(); ++p)
    if (input[p] < 0x80) below.add(p, 1);

  std::uint64_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
  for (std::size_t g = 0; g < pending.size();) {
    const char32_t m = pending[g].code_point;
    if ((m - n) > (kMax - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    std::size_t end = g;
    std::size_t from = 0;  // positions before `from` are already counted into delta
    for (; end < pending.size() && pending[end].code_point == m; ++end) {
      const std::size_t p = pending[end].position;
      const std::uint64_t count = below.count_before(p) - below.count_before(from);
      if (count > kMax - delta) return false;
      delta += count;
      bias = put_delta(delta, bias, handled + 1, handled == basic, out);
      delta = 0;
      ++handled;
      from = p + 1;
    }
    const std::uint64_t rest = below.count_before(input.size()) - below.count_before(from);
    if (rest >= kMax - delta) return false;
    delta += rest + 1;
    ++n;
    for (std::size_t k = g; k < end; ++k) below.add(pending[k].position, 1);
    g = end;
  }
  return true;
}

}  // namespace punycode_detail

bool encode(std::u32string_view input, std::string& out) {
  using namespace punycode_detail;
  std::uint64_t basic = 0;
  for (char32_t c : input)
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++basic;
    }
  if (basic > 0) out += '-';
  return input.size() <= kShortLabel ? encode_short(input, basic, out) : encode_long(input, basic, out);
}

}  // namespace kelp::punycode
