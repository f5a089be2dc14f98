// url/idna_tables.h - generated Unicode data of domain name processing (url/idna_tables.cpp,
// written by tools/gen_idna_tables.py): the IDNA mapping, the character properties that the
// validity rules test, and NFC. Every table is sorted for binary search.
#ifndef KELP_URL_IDNA_TABLES_H
#define KELP_URL_IDNA_TABLES_H

#include <cstddef>
#include <cstdint>

namespace kelp::idna_tables {

// Status of a code point in the mapping (deviations count as valid: processing is never
// transitional).
enum MapStatus : std::uint8_t { kValid = 0, kMapped = 1, kIgnored = 2, kDisallowed = 3 };

// Runs of the mapping, `first << 2 | status`; a run ends where the next begins. A mapped run
// maps each of its code points to kMapText[kMapTextOffsets[i] .. kMapTextOffsets[i + 1]) with
// i = kMapTextIndex[run].
extern const std::uint32_t kMapRuns[];
extern const std::size_t kMapRunsSize;
extern const std::uint16_t kMapTextIndex[];
extern const std::uint16_t kMapTextOffsets[];
extern const char32_t kMapText[];

// Groups of Bidi_Class that the right-to-left rules tell apart.
enum BidiGroup : std::uint8_t {
  kBidiOther = 0,    // B, S, WS, LRE, LRO, RLE, RLO, PDF, LRI, RLI, FSI, PDI
  kBidiL = 1,
  kBidiRAL = 2,      // R and AL
  kBidiAN = 3,
  kBidiEN = 4,
  kBidiNSM = 5,
  kBidiNeutral = 6,  // ES, CS, ET, ON, BN
};
// Joining types that the joiner rules tell apart (C counts as U there).
enum JoiningType : std::uint8_t { kJoinU = 0, kJoinL = 1, kJoinR = 2, kJoinD = 3, kJoinT = 4 };

// Runs of properties, `first << kPropertyShift | bits`: bits 0-2 the BidiGroup, 3-5 the
// JoiningType, kMarkBit for General_Category=Mark, kViramaBit for Canonical_Combining_Class=Virama,
// kNfcBit for a code point that can change a string under NFC (a string without one is in NFC).
inline constexpr unsigned kPropertyShift = 11;
inline constexpr std::uint16_t kMarkBit = 0x40;
inline constexpr std::uint16_t kViramaBit = 0x80;
inline constexpr std::uint16_t kNfcBit = 0x100;
extern const std::uint32_t kPropertyRuns[];
extern const std::size_t kPropertyRunsSize;

// NFC: runs of canonical combining class (`first << 8 | class`); the full canonical
// decomposition of kDecomposed[i] is kDecompositionText[kDecompositionOffsets[i] ..
// kDecompositionOffsets[i + 1]) (Hangul by rule); kCompositionPairs[i] (`first << 21 | second`)
// composes to kComposites[i].
// Every string of code points below kNfcStableBelow is in NFC already.
extern const char32_t kNfcStableBelow;
extern const std::uint32_t kCombiningClassRuns[];
extern const std::size_t kCombiningClassRunsSize;
extern const char32_t kDecomposed[];
extern const std::size_t kDecomposedSize;
extern const std::uint16_t kDecompositionOffsets[];
extern const char32_t kDecompositionText[];
extern const std::uint64_t kCompositionPairs[];
extern const std::size_t kCompositionPairsSize;
extern const char32_t kComposites[];

// Index of the run holding `key` in `runs` (sorted, runs[0] <= every key): the last entry not
// above it. A plain loop, quick even unoptimised.
inline std::size_t find_run(const std::uint32_t* runs, std::size_t size, std::uint32_t key) {
  std::size_t lo = 0, hi = size;
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (runs[mid] <= key) lo = mid;
    else hi = mid;
  }
  return lo;
}

// Index of `key` in the sorted `keys`, or `size` when it is absent.
template <class Key>
inline std::size_t find_key(const Key* keys, std::size_t size, Key key) {
  std::size_t lo = 0, hi = size;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (keys[mid] < key) lo = mid + 1;
    else hi = mid;
  }
  return lo < size && keys[lo] == key ? lo : size;
}

// The property bits of `c`.
inline std::uint16_t properties(char32_t c) {
  const std::size_t run = find_run(kPropertyRuns, kPropertyRunsSize, (c << kPropertyShift) | ((1u << kPropertyShift) - 1));
  return static_cast<std::uint16_t>(kPropertyRuns[run] & ((1u << kPropertyShift) - 1));
}

}  // namespace kelp::idna_tables

#endif
