// url/unicode_normalize.cpp - NFC: decompose fully, order marks by combining class (stable), then
// compose each mark with the last starter it is not blocked from.
#include "url/unicode_normalize.h"

#include <cstdint>
#include <utility>

#include "base/sort.h"
#include "base/vec.h"
#include "url/idna_tables.h"

namespace kelp::unicode {
namespace nfc_detail {

namespace t = kelp::idna_tables;

constexpr char32_t kHangulS = 0xAC00, kHangulL = 0x1100, kHangulV = 0x1161, kHangulT = 0x11A7;
constexpr char32_t kHangulLCount = 19, kHangulVCount = 21, kHangulTCount = 28;
constexpr char32_t kHangulNCount = kHangulVCount * kHangulTCount;
constexpr char32_t kHangulSCount = kHangulLCount * kHangulNCount;

std::uint8_t combining_class(char32_t c) {
  if (c < 0x300) return 0;
  const std::size_t run = t::find_run(t::kCombiningClassRuns, t::kCombiningClassRunsSize, (c << 8) | 0xFF);
  return static_cast<std::uint8_t>(t::kCombiningClassRuns[run] & 0xFF);
}

// Appends the full canonical decomposition of `c`.
void decompose(char32_t c, CodePoints& out) {
  if (c >= kHangulS && c < kHangulS + kHangulSCount) {
    const char32_t s = c - kHangulS;
    out.push_back(kHangulL + s / kHangulNCount);
    out.push_back(kHangulV + (s % kHangulNCount) / kHangulTCount);
    if (s % kHangulTCount != 0) out.push_back(kHangulT + s % kHangulTCount);
    return;
  }
  const std::size_t i = t::find_key(t::kDecomposed, t::kDecomposedSize, c);
  if (i == t::kDecomposedSize) {
    out.push_back(c);
    return;
  }
  out.append(t::kDecompositionText + t::kDecompositionOffsets[i], t::kDecompositionOffsets[i + 1] - t::kDecompositionOffsets[i]);
}

// The primary composite of `a` and `b`, or 0.
char32_t compose(char32_t a, char32_t b) {
  if (a >= kHangulL && a < kHangulL + kHangulLCount && b >= kHangulV && b < kHangulV + kHangulVCount)
    return kHangulS + ((a - kHangulL) * kHangulVCount + (b - kHangulV)) * kHangulTCount;
  if (a >= kHangulS && a < kHangulS + kHangulSCount && (a - kHangulS) % kHangulTCount == 0 && b > kHangulT &&
      b < kHangulT + kHangulTCount)
    return a + (b - kHangulT);
  const std::uint64_t key = (static_cast<std::uint64_t>(a) << 21) | b;
  const std::size_t i = t::find_key(t::kCompositionPairs, t::kCompositionPairsSize, key);
  return i < t::kCompositionPairsSize ? t::kComposites[i] : 0;
}

// No code point of `text` can change under NFC.
bool stable(std::u32string_view text) {
  for (char32_t c : text)
    if (c >= t::kNfcStableBelow && (t::properties(c) & t::kNfcBit)) return false;
  return true;
}

}  // namespace nfc_detail

CodePoints to_nfc(std::u32string_view text) {
  using namespace nfc_detail;
  CodePoints out;
  if (stable(text)) {
    append(out, text);
    return out;
  }
  CodePoints d;
  d.reserve(text.size() + 8);
  for (char32_t c : text) decompose(c, d);

  // Canonical ordering: each run of non-starters sorted stably by combining class.
  Vec<std::uint32_t> ccc;
  ccc.resize(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) ccc[i] = combining_class(d[i]);
  Vec<std::uint32_t> keyed;
  for (std::size_t i = 0; i < d.size();) {
    if (ccc[i] == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < d.size() && ccc[j] != 0) ++j;
    if (j - i > 1) {
      keyed.clear();
      for (std::size_t k = i; k < j; ++k) keyed.push_back(ccc[k] << 21 | d[k]);
      stable_sort(keyed, [](const std::uint32_t& a, const std::uint32_t& b) { return (a >> 21) < (b >> 21); });
      for (std::size_t k = i; k < j; ++k) {
        d[k] = keyed[k - i] & 0x1FFFFF;
        ccc[k] = keyed[k - i] >> 21;
      }
    }
    i = j;
  }

  // Composition: a mark joins the last starter unless a mark of the same or higher class, or a
  // starter, stands between them.
  out.reserve(d.size());
  constexpr std::size_t kNoStarter = ~std::size_t{0};
  std::size_t starter = kNoStarter;
  int last_class = -1;  // class of the last character kept after the starter; 0: none since it
  for (std::size_t i = 0; i < d.size(); ++i) {
    const char32_t c = d[i];
    const int cc = ccc[i];
    if (starter != kNoStarter && (last_class < cc || last_class == 0)) {
      if (char32_t composite = compose(out[starter], c)) {
        out[starter] = composite;
        continue;
      }
    }
    if (cc == 0) {
      starter = out.size();
      last_class = 0;
    } else {
      last_class = cc;
    }
    out.push_back(c);
  }
  return out;
}

bool normalize_nfc(CodePoints& text) {
  if (nfc_detail::stable(view(text))) return false;
  CodePoints normalized = to_nfc(view(text));
  if (view(normalized) == view(text)) return false;
  text = std::move(normalized);
  return true;
}

bool is_nfc(std::u32string_view text) {
  if (nfc_detail::stable(text)) return true;
  return view(to_nfc(text)) == text;
}

}  // namespace kelp::unicode
